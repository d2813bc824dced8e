#pragma once
// Everything the plug-in keeps for the life of the process, declared in one
// place: the player's one chain (built once when the library is loaded, with
// everything it will ever use) and the window the "DISPLAY ON" module shows,
// with what that window last showed.
// Nothing is released at unload and nothing is allocated afterwards.

#include <atomic>
#include <string>

#include "settings/file_status.h"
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

// What became of the settings file since the last init: its load, and the
// first save after it that failed (done when none did). Written by init and
// by the window's saves, which run on the thread that called init; read by a
// host through host/settings_report.h once init or quit has returned.
struct SettingsFileReport {
    std::string path;
    FileStatus load;
    FileStatus firstFailedSave;
};
SettingsFileReport& settingsFileReport();

// Replaces the chain with a freshly built one and forgets the window, as a
// freshly loaded library has them: for tests that drive the module entries
// again and again in one process.
void restartPlayerForTesting();

}  // namespace aurelune
