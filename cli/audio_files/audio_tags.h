#pragma once
// The text tags libsndfile reads and writes (title, artist, album, track
// number, ...), carried from an input file to its output.

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

namespace aurelune::cli {

// SF_STR_* kind and text, in libsndfile's order of kinds.
using AudioTags = std::vector<std::pair<int, std::string>>;

AudioTags readTags(SNDFILE* sound);

// Before the first frame is written (some containers put the tags first).
// A kind the format has no place for is left out.
void writeTags(SNDFILE* sound, const AudioTags& tags);

}  // namespace aurelune::cli
