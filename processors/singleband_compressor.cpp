#include "processors/singleband_compressor.h"

#include <cmath>

#include "settings/processor_settings.h"

namespace aurelune {

double singleGain = 1.0;

SinglebandCompressor::SinglebandCompressor() { latency = 0; }

void SinglebandCompressor::pushSample(double x) {
    const double restingGain = liveSettings.singleMaximumVolume;
    const double limit = liveSettings.singleMaximumValue;
    const double attack = liveSettings.singleAttackSpeed;
    const double decay = liveSettings.singleDecaySpeed;
    const double g = singleGain;

    lastInput_ = x;
    const double y = x * g;
    lastOutput_ = y;

    double c = g;
    if (y < -limit || y > limit) {
        c = (limit / std::fabs(x) + decay * g) / (decay + 1);
        if (c < 0.0) c = 0.0;
    }
    singleGain = c * (1 - attack) + restingGain * attack;
}

double SinglebandCompressor::pullSample(bool difference) const {
    double r = lastOutput_;
    if (difference) r = r - liveSettings.singleMaximumVolume * lastInput_;
    return r;
}

}  // namespace aurelune
