#pragma once
// Reading and writing the loudness tags of a file, through TagLib, in the
// container's own form (tag_container.h). Only the loudness tags change:
// every other tag, the pictures and the audio stay as they are (TagLib
// rewrites the metadata blocks, the ID3v2 or APE tag, the Ogg comment
// packet's pages, or the MP4 'moov' atom and the offsets in it).
//
// The loudness tags are REPLAYGAIN_TRACK_GAIN, _TRACK_PEAK, _ALBUM_GAIN,
// _ALBUM_PEAK, _REFERENCE_LOUDNESS, _TRACK_RANGE, _ALBUM_RANGE and
// R128_TRACK_GAIN, R128_ALBUM_GAIN, in any case. Writing removes every one
// the file has (in each of its tags: an MP3's APE tag too) before adding
// the new ones, so no stale value is left for a player to prefer.

#include <string>
#include <vector>

#include "cli/loudness_tags/tag_container.h"

namespace aurelune::cli {

// A tag: its name in upper case and its text.
struct TagField {
    std::string name;
    std::string value;
};

struct TagWriting {
    int id3v2Version = 4;      // MP3: ID3v2.4 or 2.3
    bool lowercase = false;    // names in lower case (ID3v2, MP4, APE; Vorbis comments
                               // have no case)
    bool stripOthers = false;  // MP3: only the ID3v2 tag kept (ID3v1 and APE removed);
                               // WavPack, APE: only APEv2; FLAC: no ID3 tags
};

// What tagging reads of a file before it measures it.
struct FileTagFacts {
    std::string album;
    std::string albumArtist;
    std::vector<TagField> loudness;  // the loudness tags it holds, names upper-cased
    bool has(const std::string& name) const;
};

bool isLoudnessTagName(const std::string& name);

// Throw CliError naming `path` when TagLib cannot read the file as the
// kind `container` or cannot write its tags. `descriptor` is open for
// reading (and writing, to write); it stays open.
FileTagFacts readTagFacts(int descriptor, TagContainer container, const std::string& path);
void writeLoudnessFields(int descriptor, TagContainer container, const std::vector<TagField>& fields,
                         const TagWriting& writing, const std::string& path);

}  // namespace aurelune::cli
