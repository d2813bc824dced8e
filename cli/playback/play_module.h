#pragma once
// `aurelune play` lives in a module of its own, aurelune_play.so next to the
// executable, because it is the one command that needs Qt and PortAudio:
// every other command starts without mapping either. The executable loads
// the module only when asked to play, and the module's one export runs the
// command (play_command.h) and hands back its outcome instead of letting an
// exception cross between the two.

#include <string>

#include "cli/commands/command_line.h"

namespace aurelune::cli {

constexpr const char* kPlayModuleFileName = "aurelune_play.so";

// Raised whenever CommandLine or the entry's meaning changes, so a module
// from another build is refused instead of misread.
constexpr int kPlayModuleVersion = 1;

// Runs `play` and returns its exit status; when it fails, `error` receives
// the one-line reason main() would print. Returns kExitFailure with a reason
// for a module of another version.
#define AURELUNE_PLAY_ENTRY_NAME "aureluneRunPlay"
using PlayModuleEntry = int (*)(const CommandLine* line, int version, std::string* error);

// The executable's side: loads the module from the executable's own folder
// and runs `play` there. Throws CliError ("play is not available: ...") when
// the module is missing or broken, and the module's own error when playing
// fails.
int runPlayModule(const CommandLine& line);

}  // namespace aurelune::cli
