#pragma once
// Every user parameter of the processor, in one record with two process-wide
// instances:
//   liveSettings   - the values in force; the processors read it on the
//                    playback thread, the window reads and writes it.
//   storedSettings - a staging copy used only while the settings file is read
//                    or written (file -> stored -> live, live -> stored -> file).
//
// Units: amplifiers and gains are plain factors; maximum volumes and the
// singleband maximum value are levels in 16-bit sample units; attack speeds are
// the fraction of the remaining distance covered per step; decay speeds D are
// smoothing weights, 1 (fastest) ... 100 (slowest). A flag is 0 (off) or any
// other value (on).
//
// Band arrays have nine slots; slot b = 1 ... 8 belongs to band b counted from
// the lowest. Slot 0 is carried along by the copies but used by nothing.

#include "settings/shared_value.h"

namespace aurelune {

constexpr int kBandSlots = 9;
constexpr int kBandCount = 8;

struct ProcessorSettings {
    SharedDouble preAmplifier{1.0};
    SharedDouble postAmplifier{1.0};
    SharedDouble cpuUsage{1.0};

    SharedFlag singleEnabled{1};
    SharedFlag singleDifference{0};
    SharedDouble singleMaximumVolume{2.0};
    SharedInt32 singleMaximumValue{25000};
    SharedDouble singleAttackSpeed{1.5e-05};
    SharedDouble singleDecaySpeed{25.0};

    SharedFlag multiEnabled{1};
    SharedFlag multiDifference{0};
    SharedFlag multiDelayEnabled{1};
    // Filled by the multiband compressor's construction at load.
    SharedDouble bandMaximumVolume[kBandSlots]{};
    SharedDouble bandAttackSpeed[kBandSlots]{};
    SharedDouble bandDecaySpeed[kBandSlots]{};

    SharedFlag stereoEnabled{1};
    SharedFlag stereoDifference{0};
    SharedFlag stereoDelayEnabled{1};
    SharedDouble imagePhaseAmplifier{0.0};
    SharedDouble imageWidthAmplifier{1.0};
    SharedDouble extraPhaseShift{0.0};
    SharedDouble monoOrStereoOnly{0.0};
};

// A record whose every field is zero (what storedSettings holds at load).
ProcessorSettings zeroSettings();

// Copies every field whole, band slot 0 included; no conversion, no limits.
void copySettings(const ProcessorSettings& from, ProcessorSettings& to);

extern ProcessorSettings liveSettings;
extern ProcessorSettings storedSettings;

void copyStoredToLive();
void copyLiveToStored();

}  // namespace aurelune
