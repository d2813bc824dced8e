#include "settings/processor_settings.h"

namespace aurelune {

namespace {

template <typename T>
void zero(SharedValue<T>& v) { v = T{}; }

}  // namespace

ProcessorSettings zeroSettings() {
    ProcessorSettings s;
    zero(s.preAmplifier);
    zero(s.postAmplifier);
    zero(s.cpuUsage);
    zero(s.singleEnabled);
    zero(s.singleDifference);
    zero(s.singleMaximumVolume);
    zero(s.singleMaximumValue);
    zero(s.singleAttackSpeed);
    zero(s.singleDecaySpeed);
    zero(s.multiEnabled);
    zero(s.multiDifference);
    zero(s.multiDelayEnabled);
    for (int b = 0; b < kBandSlots; ++b) {
        zero(s.bandMaximumVolume[b]);
        zero(s.bandAttackSpeed[b]);
        zero(s.bandDecaySpeed[b]);
    }
    zero(s.stereoEnabled);
    zero(s.stereoDifference);
    zero(s.stereoDelayEnabled);
    zero(s.imagePhaseAmplifier);
    zero(s.imageWidthAmplifier);
    zero(s.extraPhaseShift);
    zero(s.monoOrStereoOnly);
    return s;
}

void copySettings(const ProcessorSettings& from, ProcessorSettings& to) {
    to.preAmplifier = from.preAmplifier;
    to.postAmplifier = from.postAmplifier;
    to.cpuUsage = from.cpuUsage;
    to.singleEnabled = from.singleEnabled;
    to.singleDifference = from.singleDifference;
    to.singleMaximumVolume = from.singleMaximumVolume;
    to.singleMaximumValue = from.singleMaximumValue;
    to.singleAttackSpeed = from.singleAttackSpeed;
    to.singleDecaySpeed = from.singleDecaySpeed;
    to.multiEnabled = from.multiEnabled;
    to.multiDifference = from.multiDifference;
    to.multiDelayEnabled = from.multiDelayEnabled;
    for (int b = 0; b < kBandSlots; ++b) {
        to.bandMaximumVolume[b] = from.bandMaximumVolume[b];
        to.bandAttackSpeed[b] = from.bandAttackSpeed[b];
        to.bandDecaySpeed[b] = from.bandDecaySpeed[b];
    }
    to.stereoEnabled = from.stereoEnabled;
    to.stereoDifference = from.stereoDifference;
    to.stereoDelayEnabled = from.stereoDelayEnabled;
    to.imagePhaseAmplifier = from.imagePhaseAmplifier;
    to.imageWidthAmplifier = from.imageWidthAmplifier;
    to.extraPhaseShift = from.extraPhaseShift;
    to.monoOrStereoOnly = from.monoOrStereoOnly;
}

void copyStoredToLive() { copySettings(storedSettings, liveSettings); }
void copyLiveToStored() { copySettings(liveSettings, storedSettings); }

}  // namespace aurelune
