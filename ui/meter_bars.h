#pragma once
// The 25 meters of the configuration window as bars: input and output peaks
// per channel, the four stereo statistics, the singleband gain and each
// band's gain per channel. showMeters turns meter values into bar positions
// and ranges and sends a meter its range and position only when the position
// changed since it was last sent. Used by the player after a block (from the
// chain's own meters) and by the plug-in window (from the meter values its
// host passes on).

#include <cstdint>

#include "ui/window_caches.h"
#include "ui/window_system.h"

namespace aurelune {

struct MeterValues;
struct ProcessorSettings;

// bar(x) = x + 0.5 truncated toward zero.
std::int32_t barPosition(double x);

// Updates every meter of `window` that moved since `caches` last saw it.
// `settings` gives the wide-band meter its range (the maximum volume).
void showMeters(const MeterValues& meters, const ProcessorSettings& settings, ws::Window window,
                WindowCaches& caches);

}  // namespace aurelune
