#pragma once
// The 25 meters of the player's window as the page shows them, computed the
// window's way from the audio thread's figures: bar(x) = x + 0.5 truncated;
// the peaks bar(peak x 0.01) of 327, the four stereo statistics bar(x 100)
// of 100, the wide-band gain bar(gain x 100) of bar(maximum volume x 100),
// each band's gain bar(100 G - 100 (G - gain)) of bar(100 G) with G its
// target gain. Beside them the delivery limiter's gain reduction (dB) and
// the source on air, which the window does not have.

#include <string>

#include "cli/station/station_figures.h"

namespace aurelune::cli::station {

struct MeterPosition {
    int position;
    int range;
};

// The window's rounding of a meter value.
int meterBar(double value);

// Meter `index` 0 ... 24 in the window's order (peaks, stereo statistics,
// wide-band gain, then the bands left and right).
MeterPosition meterPosition(const StationFigures& figures, int index);
const char* meterName(int index);
constexpr int kMeterCount = 25;

// One frame of the page's feed: {"p": [25 positions], "r": [25 ranges],
// "limiter": the delivery limiter's gain reduction in dB, "onAir": the
// source's index (-1: none), "seconds": programme since the start}.
std::string meterFrameJson(const StationFigures& figures, double seconds);

}  // namespace aurelune::cli::station
