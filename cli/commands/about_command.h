#pragma once
// `aurelune about`: module 0's configure entry, the plug-in's about box.
// Without a window system the plug-in writes the box's caption and text to
// standard output.

#include "cli/commands/command_line.h"

namespace aurelune::cli {

int runAboutCommand(const CommandLine& line);

}  // namespace aurelune::cli
