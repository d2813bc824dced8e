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

void putLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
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

bool writeWav(const std::string& path, const PcmAudio& audio, std::string& error) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(audio.values.size() * 2);
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(audio.channels) * 2;
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    putLittleEndian(bytes, 36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittleEndian(bytes, 16, 4);
    putLittleEndian(bytes, 1, 2);  // PCM
    putLittleEndian(bytes, static_cast<std::uint32_t>(audio.channels), 2);
    putLittleEndian(bytes, static_cast<std::uint32_t>(audio.sampleRate), 4);
    putLittleEndian(bytes, static_cast<std::uint32_t>(audio.sampleRate) * blockAlign, 4);
    putLittleEndian(bytes, blockAlign, 2);
    putLittleEndian(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    putLittleEndian(bytes, dataBytes, 4);
    for (std::int16_t value : audio.values) putLittleEndian(bytes, static_cast<std::uint16_t>(value), 2);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace aurelune::win32test
