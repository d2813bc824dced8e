#pragma once
// `aurelune demo [DIR]`: writes the demo programme to DIR/demo-input.wav,
// processes it into DIR/demo-output.wav and prints the levels of both.

#include "cli/command_line.h"

namespace aurelune::cli {

int runDemoCommand(const CommandLine& line);

}  // namespace aurelune::cli
