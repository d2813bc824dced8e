#pragma once
// The encodings a settings file may come in, as the Win32 profile functions
// tell them apart: a file that starts with a UTF-16 byte order mark (FF FE
// little-endian, FE FF big-endian) holds UTF-16 text, and is read and written
// as such; any other file is bytes (a UTF-8 byte order mark is left to the
// INI reader, which skips it). The INI reader and writer work on the bytes
// or, for UTF-16, on the text in UTF-8.

#include <string>
#include <string_view>

namespace aurelune::ini {

enum class Encoding { bytes, utf16LittleEndian, utf16BigEndian };

struct DecodedText {
    Encoding encoding = Encoding::bytes;
    std::string text;  // without a UTF-16 byte order mark; UTF-8 for UTF-16 files
};

// A last odd byte of a UTF-16 file is a unit whose missing byte is zero (as
// the Windows functions read it), and a lone surrogate reads as U+FFFD.
DecodedText decodeText(std::string_view file);

// The file's bytes again, with the UTF-16 byte order mark when it had one.
// Invalid UTF-8 in a UTF-16 file's text is written as U+FFFD.
std::string encodeText(const DecodedText& decoded);

}  // namespace aurelune::ini
