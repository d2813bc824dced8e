#pragma once
// One input to process and the output it becomes: what a run is made of
// (one track, a batch of them, or a gapless album of several).

#include <string>
#include <vector>

#include "cli/audio_files/output_format.h"

namespace aurelune::cli {

struct Track {
    std::string input;   // "-": standard input
    std::string output;  // "-": standard output
    const OutputFormat* format = nullptr;
    long long frames = 0;  // what the input declares; 0 unknown (standard input)
    int sampleRate = 0;    // 0 unknown (standard input)
    int channels = 0;      // 0 unknown (standard input)
    // The output's bits a sample: 16 (the chain's dithered 16-bit output,
    // the player's bits), or 24 and 32 (floats) taken from the chain before
    // its rounding. A stream's tracks share one.
    int bits = 16;
};

// The outputs of a stream as a message names them: "out.flac", "standard
// output", or a gapless album's first and last ("done/01.flac ... done/12.flac").
inline std::string outputsName(const std::vector<Track>& tracks) {
    const auto name = [](const Track& track) {
        return track.output == "-" ? std::string("standard output") : track.output;
    };
    if (tracks.empty()) return "";
    if (tracks.size() == 1) return name(tracks.front());
    return name(tracks.front()) + " ... " + name(tracks.back());
}

}  // namespace aurelune::cli
