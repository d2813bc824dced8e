#include "settings/processor_settings.h"

#include "settings/parameter_table.h"

namespace aurelune {

namespace {

// Slot 0 of the band arrays has no row in the table.
void setUnkeyedSlots(ProcessorSettings& s, double volume, double attack, double decay) {
    s.bandMaximumVolume[0] = volume;
    s.bandAttackSpeed[0] = attack;
    s.bandDecaySpeed[0] = decay;
}

}  // namespace

ProcessorSettings::ProcessorSettings() {
    for (const Parameter& p : kParameters) setParameterValue(*this, p, p.defaultValue);
    setUnkeyedSlots(*this, defaultBandMaximumVolume(0), defaultBandAttackSpeed(0),
                    kDefaultBandDecaySpeed);
}

ProcessorSettings zeroSettings() {
    ProcessorSettings s;
    for (const Parameter& p : kParameters) setParameterValue(s, p, 0.0);
    setUnkeyedSlots(s, 0.0, 0.0, 0.0);
    for (const DeliveryParameter& p : kDeliveryParameters) setDeliveryValue(s.delivery, p, 0.0);
    return s;
}

void copySettings(const ProcessorSettings& from, ProcessorSettings& to) {
    for (const Parameter& p : kParameters) {
        const ParameterField& f = p.field;
        if (f.number) to.*f.number = from.*f.number;
        if (f.flag) to.*f.flag = from.*f.flag;
        if (f.whole) to.*f.whole = from.*f.whole;
        if (f.band) (to.*f.band)[f.slot] = (from.*f.band)[f.slot];
    }
    setUnkeyedSlots(to, from.bandMaximumVolume[0], from.bandAttackSpeed[0], from.bandDecaySpeed[0]);
    copyDeliverySettings(from.delivery, to.delivery);
}

}  // namespace aurelune
