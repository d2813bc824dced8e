#pragma once
// One input to process and the output it becomes: what a run is made of
// (one track, a batch of them, or a gapless album of several).

#include <string>

#include "cli/audio_files/output_format.h"

namespace aurelune::cli {

struct Track {
    std::string input;   // "-": standard input
    std::string output;  // "-": standard output
    const OutputFormat* format = nullptr;
    long long frames = 0;  // what the input declares; 0 unknown (standard input)
    int sampleRate = 0;    // 0 unknown (standard input)
    int channels = 0;      // 0 unknown (standard input)
};

}  // namespace aurelune::cli
