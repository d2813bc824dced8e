#pragma once
// `aurelune process`: files through the plug-in the way a player plays them
// - decoded to 16-bit frames, handed over block by block between init and
// quit - with what a file tool adds: the plug-in's delay taken out, several
// files at once or as one gapless stream, the lossy formats, tags, and no
// output ever replaced unless asked or left half-written.

#include <string>

#include "cli/commands/command_line.h"

namespace aurelune::cli {

class ProcessAnalysis;

// Processes `inputPath` into `outputPath` (an existing one replaced only
// with --overwrite) with the options of `options`; an `analysis` sees the input and the output on their
// way. Throws CliError. What `demo` runs.
void processFile(const CommandLine& options, const std::string& inputPath,
                 const std::string& outputPath, ProcessAnalysis* analysis = nullptr);

int runProcessCommand(const CommandLine& line);

// Files processed at once when --jobs is not given: the processors this
// process may run on.
int defaultJobs();

}  // namespace aurelune::cli
