#pragma once
// The 25 meters of the configuration window: input and output peaks per
// channel, the four stereo statistics, the singleband gain and each band's
// gain per channel. refreshMeters turns the published values into bar
// positions and ranges and sends a meter its range and position only when the
// position changed since it was last sent. Runs on the playback thread after a
// block; without a window the sends reach nothing.

#include <atomic>
#include <cstdint>

namespace aurelune {

constexpr int kMeterCount = 25;

// Last position sent to each meter, in refresh order.
extern std::atomic<std::int32_t> meterPositionCache[kMeterCount];

void resetMeterPositionCache(std::int32_t value);

// bar(x) = x + 0.5 truncated toward zero.
std::int32_t barPosition(double x);

// Takes 1.0 off the refresh accumulator and updates every meter that moved.
void refreshMeters();

}  // namespace aurelune
