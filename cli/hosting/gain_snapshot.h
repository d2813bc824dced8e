#pragma once
// The gains a sound processor's meters show after one block, in dB against
// their resting values: what the window's band and wide-band meters would
// show, and what the picture of a run draws over time.

#include <limits>

namespace aurelune::cli {

// The multiband compressor's bands, as the window meters them.
constexpr int kMeteredBands = 8;

struct GainSnapshot {
    double bandGainDb[kMeteredBands][2];  // [band][left, right], against the target gain
    double wideBandGainDb;                // against the maximum volume
    // The delivery limiter's, or NaN when it does not run.
    double limiterGainDb = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace aurelune::cli
