#pragma once
// SinglebandCompressor: a wide-band, sample-by-sample gain rider with a soft
// limit. Every value is multiplied by one gain shared by both channels; a
// product beyond +-limit (an "over", which itself still passes) pulls the gain
// 1/(D+1) of the way toward the gain that would have met the limit, and at
// every value the gain recovers the fraction `attack` toward the resting gain.
//
// Units: the limit in 16-bit sample units; the resting gain and the gain are
// plain factors; attack and decay act per call (per value, so a stereo frame
// is two calls). No look-ahead: latency 0. The inherited block machinery is
// never driven; the chain uses the operations below. Allocates nothing.

#include <cmath>

#include "settings/processor_settings.h"
#include "spectral/spectral_block_processor.h"

namespace aurelune {

// What the compressor runs with, taken from a ProcessorSettings record.
struct SinglebandParameters {
    double restingGain;  // singleMaximumVolume, factor
    double limit;        // singleMaximumValue, sample units
    double attack;       // singleAttackSpeed, per value
    double decay;        // singleDecaySpeed, weight 1 ... 100
};

SinglebandParameters singlebandParameters(const ProcessorSettings& settings);

class SinglebandCompressor final : public SpectralBlockProcessor {
public:
    SinglebandCompressor();

    // Runs the gain law once for x (sample units).
    void pushSample(double x, const SinglebandParameters& p);
    // The output for the last pushed value; with `difference` only what the
    // gain reduction took away relative to the resting gain.
    double pullSample(bool difference, const SinglebandParameters& p) const;
    // A run of values in place: for each in order, exactly pushSample(x, p)
    // then x = pullSample(difference, p), with the gain in a local.
    void processRun(double* values, int count, bool difference, const SinglebandParameters& p);

    // The current gain, published for the meter. Starts at 1.0.
    double gain = 1.0;

private:
    double lastInput_ = 0.0;
    double lastOutput_ = 0.0;
};

// Inline: the value-by-value chain runs them for every value.
inline void SinglebandCompressor::pushSample(double x, const SinglebandParameters& p) {
    const double g = gain;
    lastInput_ = x;
    const double y = x * g;
    lastOutput_ = y;

    double c = g;
    if (y < -p.limit || y > p.limit) {
        c = (p.limit / std::fabs(x) + p.decay * g) / (p.decay + 1);
        if (c < 0.0) c = 0.0;
    }
    gain = c * (1 - p.attack) + p.restingGain * p.attack;
}

inline double SinglebandCompressor::pullSample(bool difference, const SinglebandParameters& p) const {
    double r = lastOutput_;
    if (difference) r = r - p.restingGain * lastInput_;
    return r;
}

}  // namespace aurelune
