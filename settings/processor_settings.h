#pragma once
// Every user parameter of the processor, in one record. A chain owns one: the
// values in force, which its processing reads and which a window (or another
// host) may write from its own thread at any time; every field is moved whole
// (see settings/shared_value.h). The settings file stages a load or a save
// through a record of its own.
//
// Units: amplifiers and gains are plain factors; maximum volumes and the
// singleband maximum value are levels in 16-bit sample units; attack speeds are
// the fraction of the remaining distance covered per step; decay speeds D are
// smoothing weights, 1 (fastest) ... 100 (slowest). A flag is 0 (off) or any
// other value (on). settings/parameter_table.h lists every field with its
// key, range, default and meaning.
//
// Band arrays have nine slots; slot b = 1 ... 8 belongs to band b counted from
// the lowest. Slot 0 is carried along by the copies but used by nothing.

#include "settings/delivery_settings.h"
#include "settings/shared_value.h"

namespace aurelune {

constexpr int kBandSlots = 9;
constexpr int kBandCount = 8;

struct ProcessorSettings {
    // Every field at its default, the band arrays included.
    ProcessorSettings();

    SharedDouble preAmplifier;
    SharedDouble postAmplifier;
    SharedDouble cpuUsage;

    SharedFlag singleEnabled;
    SharedFlag singleDifference;
    SharedDouble singleMaximumVolume;
    SharedInt32 singleMaximumValue;
    SharedDouble singleAttackSpeed;
    SharedDouble singleDecaySpeed;

    SharedFlag multiEnabled;
    SharedFlag multiDifference;
    SharedFlag multiDelayEnabled;
    SharedDouble bandMaximumVolume[kBandSlots];
    SharedDouble bandAttackSpeed[kBandSlots];
    SharedDouble bandDecaySpeed[kBandSlots];

    SharedFlag stereoEnabled;
    SharedFlag stereoDifference;
    SharedFlag stereoDelayEnabled;
    SharedDouble imagePhaseAmplifier;
    SharedDouble imageWidthAmplifier;
    SharedDouble extraPhaseShift;
    SharedDouble monoOrStereoOnly;

    // The delivery stage at the end of the chain (settings/delivery_settings.h):
    // not among the 43 keys; off unless a settings file or a host turns it on.
    DeliverySettings delivery;
};

// The band defaults, slot by slot (slot 0 included). The attack speed of slot
// b is (9 (b + 1)) 1.5e-05 times the double nearest 1/9, then the band's
// shaping factor, in this order: the last bit of each value shows in the
// window's attack labels.
constexpr double defaultBandMaximumVolume(int slot) {
    constexpr double kFactor[kBandSlots] = {0, 9.5, 6.5, 5.0, 4.25, 3.75, 3.75, 5.0, 1.25};
    return 840 * kFactor[slot];
}
constexpr double defaultBandAttackSpeed(int slot) {
    double v = static_cast<double>(9 * (slot + 1)) * 1.5e-05 * 0.1111111111111111;
    switch (slot) {
        case 1: v = v * 0.6666666666666666; break;
        case 2: v = v * 0.8; break;
        case 3: v = v * 0.8888888888888888; break;
        case 6: v = v * 0.5714285714285714; break;
        case 7: v = v * 0.4; break;
        case 8: v = v * 0.2; break;
        default: break;
    }
    return v;
}
constexpr double kDefaultBandDecaySpeed = 25.0;

// A record whose every field is zero (the delivery stage's too).
ProcessorSettings zeroSettings();

// Copies every field whole, band slot 0 and the delivery stage included; no
// conversion, no limits.
void copySettings(const ProcessorSettings& from, ProcessorSettings& to);

}  // namespace aurelune
