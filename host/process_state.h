#pragma once
// Everything the plug-in keeps for the life of the process, declared in one
// place: the player's one chain (built once when the library is loaded, with
// everything it will ever use) and the window the "DISPLAY ON" module shows,
// with what that window last showed.
// Nothing is released at unload and nothing is allocated afterwards.

#include <atomic>

#include "ui/window_caches.h"
#include "ui/window_system.h"

namespace aurelune {

class Chain;

// The chain every module entry works on.
Chain& playerChain();

// Shared between the window's thread and the playback thread.
extern std::atomic<bool> windowMode;
extern std::atomic<ws::Window> configurationWindow;

// What the configuration window last showed (see ui/window_caches.h).
WindowCaches& windowCaches();

// Replaces the chain with a freshly built one and forgets the window, as a
// freshly loaded library has them: for tests that drive the module entries
// again and again in one process.
void restartPlayerForTesting();

}  // namespace aurelune
