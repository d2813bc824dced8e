#pragma once
// The platform operations behind the settings file: one value of an INI file
// read or written as text, in the manner of the Win32 private-profile
// functions. Each platform folder provides them (platform/win32 through the
// real functions, platform/linux through its own reader and writer). None of
// them reports an error: a value that cannot be read reads as the default,
// and a write that cannot be done does nothing.

#include <string>
#include <vector>

namespace aurelune::profile {

// Read buffers of the settings file hold 32 characters, terminator included,
// so at most 31 characters of a value come back.
constexpr int kValueCapacity = 32;

// Copies the value of key in section of the INI file at path into buffer:
// at most capacity - 1 characters, always terminated. An absent file, section
// or key gives defaultText (cut the same way). Section and key names match
// without regard to ASCII case; blanks around names and values are ignored.
void readText(const char* section, const char* key, const char* defaultText, char* buffer,
              int capacity, const char* path);

// Sets the value of key in section to text, creating the file, the section or
// the key as needed and replacing an existing value. With section, key and
// text all null it flushes any cached copy of the file instead (see flush).
void writeText(const char* section, const char* key, const char* text, const char* path);

// One value for writeTexts.
struct TextEntry {
    std::string section;
    std::string key;
    std::string text;
};

// Writes every entry as writeText would, in order, starting from the file as
// it is on disk (any cached copy is flushed first). On Linux this is one
// read-modify-replace of the whole file under the lock that every writer of
// ours takes, so a concurrent save of ours waits for it and then builds on
// its result. On Windows it is one private-profile write per entry.
void writeTexts(const std::vector<TextEntry>& entries, const char* path);

// Asks the platform to write out and forget any cached copy of the file, so
// the writes that follow start from the file as it is.
inline void flush(const char* path) { writeText(nullptr, nullptr, nullptr, path); }

// Where the plug-in keeps its settings: "C:\tonalith.ini" on Windows; on Linux
// tonalith.ini in $XDG_CONFIG_HOME (default ~/.config), looked up at every
// call so a host can point it elsewhere. The text stays valid until the next
// call on the same thread.
const char* settingsPath();

}  // namespace aurelune::profile
