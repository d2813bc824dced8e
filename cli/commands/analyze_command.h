#pragma once
// `aurelune analyze [--json] FILE...`: the loudness figures of each file, as
// text or one JSON object per line. No plug-in is involved.

#include "cli/commands/command_line.h"

namespace aurelune::cli {

int runAnalyzeCommand(const CommandLine& line);

}  // namespace aurelune::cli
