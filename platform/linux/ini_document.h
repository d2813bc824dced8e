#pragma once
// Reading and changing one value of an INI text, the way the Win32
// private-profile functions treat such a file: section and key names match
// without regard to ASCII case, blanks around names and values are ignored,
// a value in matching single or double quotes loses them, and only the first
// section and the first key of a name count. Lines starting with ";" or "#"
// are comments. Windows ("\r\n") line ends read like "\n".
//
// A change keeps every other line of the text as it was: other sections and
// keys, comments, blank lines, the line ends. A new key goes after the last
// non-blank line of its section; a new section goes at the end of the text,
// after a blank line.

#include <optional>
#include <string>
#include <string_view>

namespace aurelune::ini {

// The value of key in section, or nothing when the section or the key is not
// in the text. A key line without "=" has the empty value.
std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// The text with key in section set to value: the key's line rewritten as
// key=value when it exists, added otherwise (with the section if need be).
// New lines take the text's line end ("\r\n" when its first line has one).
std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace aurelune::ini
