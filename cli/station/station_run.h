#pragma once
// `aurelune station CONFIG`: one station, from start to SIGTERM.
//
// Start: the configuration is read and checked whole (station_config.h),
// the chain's settings loaded as the player's init loads them, the sources,
// the outputs and the control server started, then the audio thread. The
// main thread then only watches: it waits for signals and, ten times a
// second, turns the audio thread's figures into log lines (a change of
// source) and the sources' track changes into titles for the outputs.
//
// Signals: SIGTERM and SIGINT end the station: the audio thread stops after
// its block, every output takes what is left in its ring (a recording
// finishes its file) and the process exits 0. SIGHUP reads the chain's
// settings file again, and the configuration file for what can change
// while on air (the silence levels and times); the rest needs a restart,
// which the log says.
//
// `check`: reads and checks the configuration and the settings file, starts
// nothing, and says what the station would run.

#include "cli/commands/command_line.h"

namespace aurelune::cli::station {

int runStation(const CommandLine& line);

}  // namespace aurelune::cli::station
