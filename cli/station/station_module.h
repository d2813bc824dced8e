#pragma once
// `aurelune station` lives in a module of its own, aurelune_station.so next
// to the executable (as `play` does, play_module.h): it is the one command
// that needs libshout, the HTTP server and the network, so every other
// command starts without mapping them. The module's one export runs the
// station (station_run.h) and hands back its outcome instead of letting an
// exception cross between the two.

#include <string>

#include "cli/commands/command_line.h"

namespace aurelune::cli {

constexpr const char* kStationModuleFileName = "aurelune_station.so";

// Raised whenever CommandLine or the entry's meaning changes, so a module
// from another build is refused instead of misread.
constexpr int kStationModuleVersion = 1;

#define AURELUNE_STATION_ENTRY_NAME "aureluneRunStation"
using StationModuleEntry = int (*)(const CommandLine* line, int version, std::string* error);

// The executable's side: loads the module and runs the station there.
// Throws CliError ("station is not available: ...") when the module is
// missing or broken, and the station's own error when it fails.
int runStationModule(const CommandLine& line);

}  // namespace aurelune::cli
