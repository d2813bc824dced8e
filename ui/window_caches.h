#pragma once
// What the configuration window remembers of what it last showed, so that a
// control is sent only what changed: the shown value of every slider (window
// thread) and the last position sent to every meter (playback thread; reset
// by the window thread when the window initialises). Both start at -1 when
// the window initialises, which no control shows, so the first pass sends
// everything.

#include <atomic>
#include <cstdint>

namespace aurelune {

constexpr int kMeterCount = 25;
constexpr int kShownValueSlots = 100;  // slots 0 ... 34 in use

struct WindowCaches {
    double shownValues[kShownValueSlots] = {};
    std::atomic<std::int32_t> meterPositions[kMeterCount] = {};

    void forgetEverything() {
        for (double& slot : shownValues) slot = -1.0;
        for (auto& entry : meterPositions) entry.store(-1, std::memory_order_relaxed);
    }
};

}  // namespace aurelune
