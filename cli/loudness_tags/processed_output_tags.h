#pragma once
// process --loudness-tags: the loudness tags of an output, measured on the
// file as written (after the chain, the delivery stage and the encoder), so
// that a player's gain describes what it plays: track gains to ReplayGain
// 2.0's -18 LUFS (Opus: R128 tags to -23 LUFS), written as `tag` writes them.

#include <string>

namespace aurelune::cli {

class RunListener;

// Tags the complete output at `path` in place: a held output, written in
// full but not yet renamed to its destination (track_stream.h), so that it
// appears there with its tags or not at all. An output with no place for
// these tags (WAV, raw PCM, standard output, a device) is left as it is and
// `listener` warned. Throws CliError naming the file when it cannot be
// measured or tagged.
void tagProcessedOutput(const std::string& path, RunListener& listener);

}  // namespace aurelune::cli
