#pragma once
// `aurelune settings [--settings FILE]`: the settings the plug-in would run
// with, one line per key - section, key, value, unit, where the value comes
// from, meaning - after the warnings about the file (settings_check.h).
// Without --settings the file is the user's own, the one the plug-in reads.

#include "cli/commands/command_line.h"

namespace aurelune::cli {

int runSettingsCommand(const CommandLine& line);

}  // namespace aurelune::cli
