#include "cli/loudness_tags/tag_container.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/base/cli_error.h"

namespace aurelune::cli {

const char* containerName(TagContainer container) {
    switch (container) {
        case TagContainer::flac: return "FLAC";
        case TagContainer::oggFlac: return "Ogg FLAC";
        case TagContainer::oggVorbis: return "Ogg Vorbis";
        case TagContainer::opus: return "Opus";
        case TagContainer::mp3: return "MP3";
        case TagContainer::mp4: return "MP4";
        case TagContainer::wavPack: return "WavPack";
        case TagContainer::ape: return "APE";
    }
    return "?";
}

namespace {

bool startsWith(const unsigned char* bytes, std::size_t size, std::size_t at, const char* magic) {
    const std::size_t length = std::strlen(magic);
    return at + length <= size && std::memcmp(bytes + at, magic, length) == 0;
}

// An MPEG audio frame header: 11 sync bits, layer III (or II, I) of
// MPEG-1, 2 or 2.5, a bit rate and sample rate that are not reserved.
bool mpegFrameAt(const unsigned char* bytes, std::size_t size, std::size_t at) {
    if (at + 4 > size) return false;
    if (bytes[at] != 0xFF || (bytes[at + 1] & 0xE0) != 0xE0) return false;
    const int version = (bytes[at + 1] >> 3) & 3;
    const int layer = (bytes[at + 1] >> 1) & 3;
    const int bitrate = bytes[at + 2] >> 4;
    const int rate = (bytes[at + 2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

}  // namespace

TagContainer containerOf(int descriptor, const std::string& path) {
    unsigned char bytes[4096];
    const ssize_t got = pread(descriptor, bytes, sizeof bytes, 0);
    if (got < 0) throw CliError("cannot read " + systemErrorText(path, errno));
    const auto size = static_cast<std::size_t>(got);
    const std::string refusal =
        path + ": not a file whose tags can be written (FLAC, Ogg Vorbis, Opus, MP3, M4A, WavPack, APE)";

    // An ID3v2 tag in front (MP3's own; some FLAC files carry one too): the
    // kind is what follows it.
    std::size_t at = 0;
    if (startsWith(bytes, size, 0, "ID3") && size >= 10) {
        const std::size_t tagSize = (static_cast<std::size_t>(bytes[6] & 0x7F) << 21) |
                                    (static_cast<std::size_t>(bytes[7] & 0x7F) << 14) |
                                    (static_cast<std::size_t>(bytes[8] & 0x7F) << 7) |
                                    static_cast<std::size_t>(bytes[9] & 0x7F);
        at = 10 + tagSize + ((bytes[5] & 0x10) != 0 ? 10 : 0);
        unsigned char after[16];
        const ssize_t more = pread(descriptor, after, sizeof after, static_cast<off_t>(at));
        if (more < 4) throw CliError(refusal);
        const auto n = static_cast<std::size_t>(more);
        if (startsWith(after, n, 0, "fLaC")) return TagContainer::flac;
        if (mpegFrameAt(after, n, 0)) return TagContainer::mp3;
        throw CliError(refusal);
    }
    if (startsWith(bytes, size, 0, "fLaC")) return TagContainer::flac;
    if (startsWith(bytes, size, 0, "OggS")) {
        // The first page's one packet names the codec.
        if (size < 27) throw CliError(refusal);
        const std::size_t packet = 27 + bytes[26];
        if (startsWith(bytes, size, packet, "OpusHead")) return TagContainer::opus;
        if (startsWith(bytes, size, packet, "\x01vorbis")) return TagContainer::oggVorbis;
        if (startsWith(bytes, size, packet, "\x7F" "FLAC")) return TagContainer::oggFlac;
        throw CliError(refusal);
    }
    if (startsWith(bytes, size, 4, "ftyp")) return TagContainer::mp4;
    if (startsWith(bytes, size, 0, "wvpk")) return TagContainer::wavPack;
    if (startsWith(bytes, size, 0, "MAC ")) return TagContainer::ape;
    if (mpegFrameAt(bytes, size, 0)) return TagContainer::mp3;
    throw CliError(refusal);
}

}  // namespace aurelune::cli
