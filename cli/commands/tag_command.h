#pragma once
// `aurelune tag FILE...`: ReplayGain 2.0 and R128 loudness tags for players
// (cli/batch/tag_batch.h); only the tags change.

#include "cli/commands/command_line.h"

namespace aurelune::cli {

int runTagCommand(const CommandLine& line);

}  // namespace aurelune::cli
