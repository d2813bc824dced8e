#include "platform/linux/text_encoding.h"

#include <cstdint>

namespace aurelune::ini {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::string& out, char32_t c, bool bigEndian) {
    auto unit = [&out, bigEndian](std::uint16_t u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    if (c >= 0x10000) {
        c -= 0x10000;
        unit(static_cast<std::uint16_t>(0xD800 | (c >> 10)));
        unit(static_cast<std::uint16_t>(0xDC00 | (c & 0x3FF)));
    } else {
        unit(static_cast<std::uint16_t>(c));
    }
}

// The next code point of UTF-8 text at i (moved past it); U+FFFD for a
// malformed sequence, which is passed over one byte at a time.
char32_t nextUtf8(std::string_view s, std::size_t& i) {
    const auto byte = [&s](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    const unsigned char first = byte(i++);
    if (first < 0x80) return first;
    int more = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((first & 0xE0) == 0xC0) {
        more = 1, c = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        more = 2, c = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        more = 3, c = first & 0x07, least = 0x10000;
    } else {
        return kReplacement;
    }
    std::size_t j = i;
    for (int k = 0; k < more; ++k, ++j) {
        if (j >= s.size() || (byte(j) & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (byte(j) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    i = j;
    return c;
}

}  // namespace

DecodedText decodeText(std::string_view file) {
    DecodedText decoded;
    const bool little = file.substr(0, 2) == "\xFF\xFE";
    const bool big = file.substr(0, 2) == "\xFE\xFF";
    if (!little && !big) {
        decoded.text = std::string(file);
        return decoded;
    }
    decoded.encoding = little ? Encoding::utf16LittleEndian : Encoding::utf16BigEndian;
    // A last odd byte is a unit whose missing byte is zero.
    const auto unitAt = [&file, little](std::size_t at) {
        const auto a = static_cast<unsigned char>(file[at]);
        const auto b = at + 1 < file.size() ? static_cast<unsigned char>(file[at + 1]) : 0u;
        return static_cast<char32_t>(little ? (b << 8 | a) : (a << 8 | b));
    };
    for (std::size_t i = 2; i < file.size(); i += 2) {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < file.size()) {
            const char32_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
        appendUtf8(decoded.text, c);
    }
    return decoded;
}

std::string encodeText(const DecodedText& decoded) {
    if (decoded.encoding == Encoding::bytes) return decoded.text;
    const bool big = decoded.encoding == Encoding::utf16BigEndian;
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < decoded.text.size();) appendUtf16(out, nextUtf8(decoded.text, i), big);
    return out;
}

}  // namespace aurelune::ini
