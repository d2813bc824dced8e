#include "wav_file.h"

#include <cstdio>
#include <cstring>

namespace aurelune::win32test {

namespace {

std::uint32_t littleEndian32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t littleEndian16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool readWav(const std::string& path, PcmAudio& audio, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);

    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + " is not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* header = bytes.data() + at;
        const std::uint32_t size = littleEndian32(header + 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body) {
            error = path + ": a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16) {
            const unsigned char* f = bytes.data() + body;
            const int formatTag = littleEndian16(f);
            audio.channels = littleEndian16(f + 2);
            audio.sampleRate = static_cast<int>(littleEndian32(f + 4));
            const int bits = littleEndian16(f + 14);
            if (formatTag != 1 || bits != 16 || (audio.channels != 1 && audio.channels != 2)) {
                error = path + ": only 16-bit PCM, mono or stereo, is read";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                error = path + ": data before format";
                return false;
            }
            audio.values.resize(size / 2);
            for (std::size_t i = 0; i < audio.values.size(); ++i) {
                audio.values[i] = static_cast<std::int16_t>(littleEndian16(bytes.data() + body + 2 * i));
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    error = path + ": no data chunk";
    return false;
}

}  // namespace aurelune::win32test
