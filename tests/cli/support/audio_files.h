#pragma once
// Test audio: short seeded signals written and read with libsndfile.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace aurelune::cli::test {

struct Audio {
    int channels = 0;
    int sampleRate = 0;
    int format = 0;                // libsndfile's SF_FORMAT_* of the file read
    std::vector<int16_t> samples;  // interleaved
    long long frames() const {
        return channels ? static_cast<long long>(samples.size()) / channels : 0;
    }
};

// Tones and seeded noise at a music-like level, different in each channel.
Audio makeTestSignal(long long frames, int channels, int sampleRate, unsigned seed = 1);

// Writes 16-bit PCM WAV; throws std::runtime_error on failure.
void writeWav(const std::string& path, const Audio& audio);
// Writes in the libsndfile format given (SF_FORMAT_*); false when this
// libsndfile cannot write it.
bool writeAudio(const std::string& path, const Audio& audio, int format);
// Text tags as libsndfile has them: SF_STR_* kind and text.
using Tags = std::vector<std::pair<int, std::string>>;
// writeAudio with tags set before the first frame.
bool writeTaggedAudio(const std::string& path, const Audio& audio, int format, const Tags& tags);
Tags readTags(const std::string& path);

// The frames of `first` followed by those of `second` (same layout).
Audio joined(const Audio& first, const Audio& second);
// `audio` with `frames` frames of digital silence after it.
Audio withSilence(const Audio& audio, long long frames);
// Frames `from` ... `from + count - 1`.
Audio framesOf(const Audio& audio, long long from, long long count);

// Reads any file libsndfile can, as 16-bit values decoded the way the host
// decodes them; throws std::runtime_error on failure.
Audio readAudio(const std::string& path);

// What ffmpeg decodes `path` to as 16-bit PCM at its own rate (its default
// conversion, no dither), with the layout given; throws std::runtime_error
// when ffmpeg fails.
Audio ffmpegDecode(const std::string& path, int channels, int sampleRate);

// Runs a shell command; true when it exits 0.
bool runShell(const std::string& command);

}  // namespace aurelune::cli::test
