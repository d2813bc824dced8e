#pragma once
// `aurelune demo [DIR]`: writes the demo programme to DIR/demo-input.wav,
// processes it into DIR/demo-output.wav, prints the levels and loudness of
// both and draws what the chain did into DIR/demo-picture.png.

#include "cli/commands/command_line.h"

namespace aurelune::cli {

int runDemoCommand(const CommandLine& line);

}  // namespace aurelune::cli
