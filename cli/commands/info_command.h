#pragma once
// `aurelune info`: what the plug-in's header says about itself.

#include "cli/commands/command_line.h"

namespace aurelune::cli {

int runInfoCommand(const CommandLine& line);

}  // namespace aurelune::cli
