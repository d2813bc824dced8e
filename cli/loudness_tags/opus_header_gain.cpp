#include "cli/loudness_tags/opus_header_gain.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
        table[i] = r;
    }
    return table;
}

constexpr std::size_t kPageHeader = 27;  // up to the segment table
constexpr std::size_t kCrcAt = 22;
constexpr std::size_t kGainInPacket = 16;  // "OpusHead", version, channels, pre-skip, rate

// The first page: its bytes, and where its first packet starts.
struct FirstPage {
    std::vector<unsigned char> bytes;
    std::size_t packet = 0;
};

FirstPage readFirstPage(int descriptor, const std::string& path) {
    const std::string damaged = path + ": damaged Opus file (its first page is not a valid OpusHead page)";
    unsigned char header[kPageHeader + 255];
    const ssize_t got = pread(descriptor, header, sizeof header, 0);
    if (got < 0) throw CliError("cannot read " + systemErrorText(path, errno));
    if (static_cast<std::size_t>(got) < kPageHeader || std::memcmp(header, "OggS", 4) != 0)
        throw CliError(damaged);
    const std::size_t segments = header[26];
    if (static_cast<std::size_t>(got) < kPageHeader + segments) throw CliError(damaged);
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += header[kPageHeader + i];
    FirstPage page;
    page.packet = kPageHeader + segments;
    page.bytes.resize(page.packet + body);
    const ssize_t whole = pread(descriptor, page.bytes.data(), page.bytes.size(), 0);
    if (whole < 0) throw CliError("cannot read " + systemErrorText(path, errno));
    if (static_cast<std::size_t>(whole) != page.bytes.size() || body < 19 ||
        std::memcmp(page.bytes.data() + page.packet, "OpusHead", 8) != 0)
        throw CliError(damaged);
    uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) stored = (stored << 8) | page.bytes[kCrcAt + static_cast<std::size_t>(i)];
    std::memset(page.bytes.data() + kCrcAt, 0, 4);
    if (oggCrc(page.bytes.data(), page.bytes.size()) != stored) throw CliError(damaged);
    return page;
}

}  // namespace

uint32_t oggCrc(const unsigned char* bytes, std::size_t size) {
    static const std::array<uint32_t, 256> table = crcTable();
    uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}

int opusOutputGain(int descriptor, const std::string& path) {
    const FirstPage page = readFirstPage(descriptor, path);
    const std::size_t at = page.packet + kGainInPacket;
    return static_cast<int16_t>(static_cast<uint16_t>(page.bytes[at] | (page.bytes[at + 1] << 8)));
}

void setOpusOutputGain(int descriptor, int q78, const std::string& path) {
    FirstPage page = readFirstPage(descriptor, path);
    const auto value = static_cast<uint16_t>(static_cast<int16_t>(q78));
    const std::size_t at = page.packet + kGainInPacket;
    page.bytes[at] = static_cast<unsigned char>(value & 0xFF);
    page.bytes[at + 1] = static_cast<unsigned char>(value >> 8);
    const uint32_t crc = oggCrc(page.bytes.data(), page.bytes.size());
    for (std::size_t i = 0; i < 4; ++i) page.bytes[kCrcAt + i] = static_cast<unsigned char>(crc >> (8 * i));
    const ssize_t written = pwrite(descriptor, page.bytes.data(), page.bytes.size(), 0);
    if (written < 0) throw CliError("cannot write " + systemErrorText(path, errno));
    if (static_cast<std::size_t>(written) != page.bytes.size()) throw CliError("cannot write " + path);
}

}  // namespace aurelune::cli
