#pragma once
// `aurelune presets`: the presets that ship, by the name --preset takes,
// each with its own description, and the folder they are in.

#include "cli/commands/command_line.h"

namespace aurelune::cli {

int runPresetsCommand(const CommandLine& line);

}  // namespace aurelune::cli
