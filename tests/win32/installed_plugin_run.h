#pragma once
// Runs of the test host for a plug-in as its users have it installed: the
// settings file left as it is (a preset copied over C:\tonalith.ini, say),
// and the DLL held loaded the way a running player holds it.

#include <string>

#include "player_host.h"

namespace aurelune::win32test {

// "DISPLAY OFF" reads C:\tonalith.ini as the file is (and never writes it);
// IN.wav goes through modifySamples in 576-frame blocks on a playback thread
// and the result is written to OUT.wav, as long as the input. Returns the
// number of failed checks.
int processWithSettingsFile(PlayerHost& host, const std::string& input, const std::string& output);

// Keeps the DLL loaded, with "DISPLAY OFF" initialised, until the file
// `release` exists (at most two minutes), as a player keeps its DSP plug-in
// loaded while it runs. Prints "holding DLL" once the DLL is loaded, so a
// script knows when to try to overwrite it. Returns 0, or 1 when the file
// never came.
int holdLoaded(PlayerHost& host, const std::string& release);

}  // namespace aurelune::win32test
