#pragma once
// SinglebandCompressor: a wide-band, sample-by-sample gain rider with a soft
// limit. Every value is multiplied by one gain shared by both channels; a
// product beyond +-singleMaximumValue (an "over", which itself still passes)
// pulls the gain 1/(D+1) of the way toward the gain that would have met the
// limit, and at every value the gain recovers the fraction singleAttackSpeed
// toward singleMaximumVolume, its resting value.
//
// Units: singleMaximumValue in 16-bit sample units; singleMaximumVolume and
// the gain are plain factors; attack and decay act per call (per value, so a
// stereo frame is two calls). No look-ahead: latency 0. The inherited block
// machinery is never driven; the pipeline uses the two operations below.

#include <cmath>

#include "settings/processor_settings.h"
#include "spectral/spectral_block_processor.h"

namespace aurelune {

class SinglebandCompressor final : public SpectralBlockProcessor {
public:
    SinglebandCompressor();

    // Runs the gain law once for x (sample units).
    void pushSample(double x);
    // The output for the last pushed value; with `difference` only what the
    // gain reduction took away relative to the resting gain.
    double pullSample(bool difference) const;
    // A run of values in place: for each in order, exactly pushSample(x)
    // then x = pullSample(difference), with the gain in a local. The four
    // parameters are read once, at the start of the run.
    void processRun(double* values, int count, bool difference);

private:
    double lastInput_ = 0.0;
    double lastOutput_ = 0.0;
};

// Current gain, published for the meter. Starts at 1.0 at load.
extern double singleGain;

// Inline: the pipeline runs them for every value.
inline void SinglebandCompressor::pushSample(double x) {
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

inline double SinglebandCompressor::pullSample(bool difference) const {
    double r = lastOutput_;
    if (difference) r = r - liveSettings.singleMaximumVolume * lastInput_;
    return r;
}


}  // namespace aurelune
