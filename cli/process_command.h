#pragma once
// `aurelune process`: one file through the plug-in, the way a player plays
// it: decoded to 16-bit frames, handed over block by block between init and
// quit, and the result written as a new file that appears only when complete.

#include <string>

#include "cli/command_line.h"

namespace aurelune::cli {

class ProcessAnalysis;

// Processes `inputPath` into `outputPath` with the plug-in, module, block
// size and settings of `options`; an `analysis` sees every block on its way
// in and out. Throws CliError; on any error the output path is left as it
// was.
void processFile(const CommandLine& options, const std::string& inputPath,
                 const std::string& outputPath, ProcessAnalysis* analysis = nullptr);

int runProcessCommand(const CommandLine& line);

}  // namespace aurelune::cli
