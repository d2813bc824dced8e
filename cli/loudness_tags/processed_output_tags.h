#pragma once
// process --loudness-tags: the loudness tags of the outputs, measured on the
// files as written (after the chain, the delivery stage and the encoder), so
// that a player's gain describes what it plays: ReplayGain 2.0 to -18 LUFS
// (Opus: R128 tags to -23 LUFS), written as `tag` writes them; a gapless
// album's tracks get the album's gain too.

#include <string>
#include <vector>

namespace aurelune::cli {

class RunListener;

// A complete output: where it reads from now (a held output, written in full
// but not yet renamed to its destination: track_stream.h) and its
// destination, by which it is named.
struct ProcessedOutput {
    std::string readable;
    std::string destination;
};

// Tags `outputs` in place, so that each appears at its destination with its
// tags or not at all; as one album when `album`. An output with no place
// for these tags (WAV, raw PCM, standard output, a device) is left as it is
// and `listener` warned. Throws CliError naming the destination when an
// output cannot be measured or tagged.
void tagProcessedOutputs(const std::vector<ProcessedOutput>& outputs, bool album, RunListener& listener);

}  // namespace aurelune::cli
