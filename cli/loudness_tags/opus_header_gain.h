#pragma once
// The output gain of an Opus stream's identification header (RFC 7845,
// section 5.1): a Q7.8 number in dB, signed 16-bit little-endian, that every
// decoder applies to what it outputs. It lives in the first Ogg page's one
// packet, "OpusHead"; changing it changes that page's CRC, which is
// computed again (Ogg's CRC-32: polynomial 0x04c11db7, no reflection,
// initial value and final XOR 0, over the page with its CRC field zero).
// Nothing else in the file moves: the page keeps its length.

#include <cstddef>
#include <cstdint>
#include <string>

namespace aurelune::cli {

// Ogg's page checksum of `size` bytes.
uint32_t oggCrc(const unsigned char* bytes, std::size_t size);

// The output gain of the open Opus file `descriptor`, Q7.8. Throws
// CliError naming `path` when its first page is not a whole, valid OpusHead page.
int opusOutputGain(int descriptor, const std::string& path);

// Writes `q78` as the output gain of the open Opus file `descriptor`
// (opened for reading and writing) and the first page's CRC anew.
void setOpusOutputGain(int descriptor, int q78, const std::string& path);

}  // namespace aurelune::cli
