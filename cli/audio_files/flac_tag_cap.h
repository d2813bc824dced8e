#pragma once
// A FLAC file with a very large tag block, shown to the demuxer with that
// block cut to its first comments. FFmpeg's reader of Vorbis comments
// appends a repeated key's values one after the other, copying the whole
// value each time: 10,000 tags of one key cost 6 s, 100,000 more than a
// minute before the first frame. A file is read as it is but for that one
// block; the tags beyond the cap are left out (and the run says so).

#include <sys/types.h>

#include <optional>
#include <vector>

namespace aurelune::cli {

// The bytes [from, to) of the file replaced by `bytes`.
struct ByteSplice {
    off_t from = 0;
    off_t to = 0;
    std::vector<unsigned char> bytes;
    long long tagsHeld = 0;  // comments the file's block holds
    long long tagsKept = 0;  // those in `bytes`
};

// For the regular FLAC file open at `descriptor`: its VORBIS_COMMENT block
// rewritten to hold its first `mostTags` comments, when it holds more;
// none when it holds no more (or is no FLAC, or its blocks do not parse:
// the demuxer then judges the file itself).
std::optional<ByteSplice> flacTagsCapped(int descriptor, long long mostTags);

}  // namespace aurelune::cli
