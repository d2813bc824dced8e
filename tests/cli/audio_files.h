#pragma once
// Test audio: short seeded signals written and read with libsndfile.

#include <cstdint>
#include <string>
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
// Reads any file libsndfile can, as 16-bit values decoded the way the host
// decodes them; throws std::runtime_error on failure.
Audio readAudio(const std::string& path);

}  // namespace aurelune::cli::test
