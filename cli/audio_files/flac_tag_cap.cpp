#include "cli/audio_files/flac_tag_cap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace aurelune::cli {
namespace {

constexpr int kVorbisComment = 4;
constexpr int kMetadataBlocks = 1024;  // more than any writer makes

bool readAt(int descriptor, void* bytes, std::size_t count, off_t at) {
    return pread(descriptor, bytes, count, at) == static_cast<ssize_t>(count);
}

std::uint32_t littleEndian(const unsigned char* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void putLittleEndian(unsigned char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::optional<ByteSplice> flacTagsCapped(int descriptor, long long mostTags) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    unsigned char magic[4];
    if (!readAt(descriptor, magic, 4, 0) || std::memcmp(magic, "fLaC", 4) != 0) return std::nullopt;
    off_t at = 4;
    for (int blocks = 0; blocks < kMetadataBlocks; ++blocks) {
        unsigned char header[4];
        if (!readAt(descriptor, header, 4, at)) return std::nullopt;
        const bool last = (header[0] & 0x80) != 0;
        const int type = header[0] & 0x7f;
        const std::uint32_t length = (static_cast<std::uint32_t>(header[1]) << 16) | (header[2] << 8) | header[3];
        if (at + 4 + static_cast<off_t>(length) > status.st_size) return std::nullopt;
        if (type == kVorbisComment) {
            std::vector<unsigned char> block(length);
            if (!readAt(descriptor, block.data(), length, at + 4) || length < 8) return std::nullopt;
            const std::uint32_t vendor = littleEndian(block.data());
            if (vendor > length - 8) return std::nullopt;
            std::size_t position = 4 + vendor;
            const long long held = littleEndian(block.data() + position);
            if (held <= mostTags) return std::nullopt;
            const std::size_t countAt = position;
            position += 4;
            for (long long kept = 0; kept < mostTags; ++kept) {
                if (position + 4 > length) return std::nullopt;
                const std::uint32_t size = littleEndian(block.data() + position);
                if (size > length - position - 4) return std::nullopt;
                position += 4 + size;
            }
            ByteSplice splice;
            splice.from = at;
            splice.to = at + 4 + static_cast<off_t>(length);
            splice.tagsHeld = held;
            splice.tagsKept = mostTags;
            const std::uint32_t newLength = static_cast<std::uint32_t>(position);
            splice.bytes.reserve(4 + newLength);
            splice.bytes.push_back(header[0]);
            splice.bytes.push_back(static_cast<unsigned char>(newLength >> 16));
            splice.bytes.push_back(static_cast<unsigned char>(newLength >> 8));
            splice.bytes.push_back(static_cast<unsigned char>(newLength));
            splice.bytes.insert(splice.bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(position));
            putLittleEndian(splice.bytes.data() + 4 + countAt, static_cast<std::uint32_t>(mostTags));
            return splice;
        }
        at += 4 + static_cast<off_t>(length);
        if (last) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace aurelune::cli
