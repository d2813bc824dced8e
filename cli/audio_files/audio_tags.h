#pragma once
// The tags of a file (title, artist, album artist, track number, comment,
// ... and cover art), carried from an input to its output. Keys are
// FFmpeg's generic names ("title", "album_artist", "track", "date"), which
// its demuxers make of each container's own (ID3v2 frames, Vorbis comments,
// MP4 atoms, RIFF INFO) and its muxers turn back; text is UTF-8.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;

namespace aurelune::cli {

struct AttachedPicture {
    std::string codec;          // FFmpeg's codec name: "mjpeg", "png"
    std::vector<uint8_t> data;  // the image file as stored
    int width = 0;
    int height = 0;
    std::string title;          // the picture's own tags: "title", "comment"
    std::string comment;
};

struct AudioTags {
    std::vector<std::pair<std::string, std::string>> text;  // in the file's order
    std::vector<AttachedPicture> pictures;

    // The value of `key` (any case); empty when there is none.
    std::string value(const std::string& key) const;
    bool empty() const { return text.empty() && pictures.empty(); }
};

// The container's and the audio stream's tags and the attached pictures of
// an opened input, `audioStream` the one decoded. Tags that describe the
// encoding rather than the music (encoder, brands, creation time) are left
// out.
AudioTags readTags(AVFormatContext* format, int audioStream);

// True for a loudness tag a processed file can no longer claim (ReplayGain,
// Opus R128 gains, iTunes' normalisation): they describe the input's level.
bool isLoudnessTag(const std::string& key);

// The tags for a processed output: `tags` without its loudness tags. This is
// where loudness tags measured on the output would be put back in.
AudioTags tagsForProcessedOutput(const AudioTags& tags);

}  // namespace aurelune::cli
