#pragma once
// What a `process` run will write, worked out and checked before any audio
// is touched: one track per input, with its output name and format. Every
// refusal that does not need the audio itself comes from here, so that a
// batch that cannot be done as asked writes nothing at all.

#include <string>
#include <vector>

#include "cli/commands/command_line.h"
#include "cli/audio_files/output_format.h"

namespace aurelune::cli {

struct Track {
    std::string input;   // "-": standard input
    std::string output;  // "-": standard output
    const OutputFormat* format = nullptr;
    long long frames = 0;  // what the input declares; 0 unknown (standard input)
    int sampleRate = 0;    // 0 unknown (standard input)
};

// Throws UsageError for names and formats that do not fit together, and
// CliError for an input that cannot be read, an output that exists without
// --overwrite or that names its input (kExitOutputExists), two inputs that
// would share an output, and --gapless inputs of different rates or layouts.
std::vector<Track> planTracks(const CommandLine& line);

}  // namespace aurelune::cli
