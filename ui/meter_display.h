#pragma once
// The 25 meters of the configuration window: input and output peaks per
// channel, the four stereo statistics, the singleband gain and each band's
// gain per channel. refreshMeters turns a chain's meter values into
// bar positions and ranges and sends a meter its range and position only when
// the position changed since it was last sent. Runs on the playback thread
// after a block; without a window the sends reach nothing.

#include <cstdint>

#include "ui/window_caches.h"
#include "ui/window_system.h"

namespace aurelune {

class Chain;

// bar(x) = x + 0.5 truncated toward zero.
std::int32_t barPosition(double x);

// Takes the chain's meter refresh (1.0 off its accumulator) and updates every
// meter of `window` that moved since `caches` last saw it.
void refreshMeters(Chain& chain, ws::Window window, WindowCaches& caches);

}  // namespace aurelune
