#pragma once
// Just enough of the WAV format for the test host: 16-bit PCM, mono or
// stereo, read whole into interleaved values and written whole.

#include <cstdint>
#include <string>
#include <vector>

namespace aurelune::win32test {

struct PcmAudio {
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::int16_t> values;  // interleaved frame by frame

    std::size_t frames() const { return channels > 0 ? values.size() / channels : 0; }
};

// Reads the file; on failure returns false and says why in `error`.
bool readWav(const std::string& path, PcmAudio& audio, std::string& error);

// Writes a canonical 44-byte-header WAV file; on failure returns false and
// says why in `error`.
bool writeWav(const std::string& path, const PcmAudio& audio, std::string& error);

}  // namespace aurelune::win32test
