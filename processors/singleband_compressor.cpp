#include "processors/singleband_compressor.h"

namespace aurelune {

double singleGain = 1.0;

SinglebandCompressor::SinglebandCompressor() { latency = 0; }

void SinglebandCompressor::processRun(double* values, int count, bool difference) {
    if (count <= 0) return;
    const double restingGain = liveSettings.singleMaximumVolume;
    const double limit = liveSettings.singleMaximumValue;
    const double attack = liveSettings.singleAttackSpeed;
    const double decay = liveSettings.singleDecaySpeed;
    double g = singleGain;
    double x = 0.0;
    double y = 0.0;
    for (int i = 0; i < count; ++i) {
        x = values[i];
        y = x * g;
        double c = g;
        if (y < -limit || y > limit) {
            c = (limit / std::fabs(x) + decay * g) / (decay + 1);
            if (c < 0.0) c = 0.0;
        }
        g = c * (1 - attack) + restingGain * attack;
        values[i] = difference ? y - restingGain * x : y;
    }
    lastInput_ = x;
    lastOutput_ = y;
    singleGain = g;
}

}  // namespace aurelune
