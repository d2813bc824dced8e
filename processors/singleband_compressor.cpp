/*
 * Applies the single-gain law to a buffer in place, carrying the gain over from one run to the
 * next.
 */
#include "processors/singleband_compressor.h"

namespace aurelune {

SinglebandParameters singlebandParameters(const ProcessorSettings& s) {
    return {s.singleMaximumVolume, static_cast<double>(s.singleMaximumValue.get()),
            s.singleAttackSpeed, s.singleDecaySpeed};
}

SinglebandCompressor::SinglebandCompressor() { latency = 0; }

void SinglebandCompressor::processRun(double* values, int count, bool difference,
                                      const SinglebandParameters& p) {
    // An empty run must return here, or the stores after the loop would overwrite lastInput_ and
    // lastOutput_ with zeros.
    if (count <= 0) return;
    const double restingGain = p.restingGain;
    const double limit = p.limit;
    const double attack = p.attack;
    const double decay = p.decay;
    double g = gain;
    double x = 0.0;
    double y = 0.0;
    for (int i = 0; i < count; ++i) {
        x = values[i];
        y = x * g;
        double c = g;
        if (y < -limit || y > limit) {
            // With limit 100, decay 1, g 1 and x 200, c = (0.5 + 1) / 2 = 0.75, halfway to 0.5.
            c = (limit / std::fabs(x) + decay * g) / (decay + 1);
            if (c < 0.0) c = 0.0;
        }
        g = c * (1 - attack) + restingGain * attack;
        values[i] = difference ? y - restingGain * x : y;
    }
    lastInput_ = x;
    lastOutput_ = y;
    gain = g;
}

}  // namespace aurelune
