#pragma once
// Reading and changing one value of an INI text, the way the Win32
// private-profile functions treat such a file (established by running the
// same files through GetPrivateProfileString under Wine; the table in
// tests/profile holds them):
//   - one UTF-8 byte order mark at the very start of the text is skipped;
//   - a line ends at "\r\n", "\n" or "\r" alone;
//   - blanks (space, tab, vertical tab, form feed, and Ctrl-Z, the old
//     end-of-file mark) around lines, names and values are ignored;
//   - a section line starts with "[" and ends at its last "]"; its name is
//     what lies between, so "[Common]]" is section "Common]"; a "[" line
//     without any "]" is no section line but a key line of the current
//     section;
//   - a key line is name "=" value; a line without "=" is a key with no
//     value, which reads like an absent key; ";" and "#" lines are key lines
//     like any other (so they never match a real key's name);
//   - section and key names match without regard to ASCII case, and only the
//     first section and the first key of a name count;
//   - a value in matching single or double quotes loses them.
// Bytes beyond ASCII are taken as they are (a UTF-16 file is decoded before,
// see text_encoding.h), and a NUL byte is an ordinary character here.
//
// A change keeps every other line of the text as it was, byte for byte:
// other sections and keys, comments, blank lines, the line ends. A new key
// goes after the last non-blank line of its section; a new section goes at
// the end of the text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <vector>

namespace aurelune::ini {

// The value of key in section, or nothing when the section or the key is not
// in the text, or the key's first line has no "=".
std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// The text with key in section set to value: the key's line rewritten as
// key=value when it exists, added otherwise (with the section if need be).
// New lines take the text's line end (that of its first ended line; "\n" when
// none has one), and a last line without an end gets one before anything is
// added after it.
std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

struct KeyValue {
    std::string section;
    std::string key;
    std::string value;
};

// The text with every one of values set, in order: the same text as
// withValue for each in turn, from one reading of the text.
std::string withValues(std::string_view text, const std::vector<KeyValue>& values);

// One line of an INI text as the reader above sees it, for tools that check
// a file line by line. A comment (";" or "#" first) is a key line here too,
// as it is to the reader: one without "=" or with a name nothing asks for.
struct Entry {
    enum class Kind { blank, section, key };
    Kind kind = Kind::blank;
    int lineNumber = 0;  // from 1
    std::string name;    // section or key name, trimmed
    std::string value;   // key value, trimmed and unquoted; empty without "="
    bool hasValue = false;  // a key line with "="
};

// Every line of the text, in order.
std::vector<Entry> entries(std::string_view text);

}  // namespace aurelune::ini
