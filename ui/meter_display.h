#pragma once
// The player's meters: after a block, refreshMeters takes the chain's meter
// refresh and shows its meter values in the configuration window (see
// ui/meter_bars.h for the bars). Runs on the playback thread; without a
// window the sends reach nothing.

#include "ui/meter_bars.h"
#include "ui/window_caches.h"
#include "ui/window_system.h"

namespace aurelune {

class Chain;

// Takes the chain's meter refresh (1.0 off its accumulator) and updates every
// meter of `window` that moved since `caches` last saw it.
void refreshMeters(Chain& chain, ws::Window window, WindowCaches& caches);

}  // namespace aurelune
