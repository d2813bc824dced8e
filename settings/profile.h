#pragma once
// The platform operations behind the settings file: the values of an INI file
// read or written as text, in the manner of the Win32 private-profile
// functions. Each platform folder provides them (platform/win32 through the
// real functions, platform/linux through its own reader and writer). A read
// of a value that is not there gives the default; what became of the file
// itself (read, missing, refused) is told by a status.

#include <string>
#include <vector>

#include "settings/file_status.h"

namespace aurelune::profile {

// Read buffers of the settings file hold 32 characters, terminator included,
// so at most 31 characters of a value come back.
constexpr int kValueCapacity = 32;

// One reading of an INI file: the values of a settings load all come from it,
// so a load sees one version of the file, every key or none. On Linux the file
// is read here, once, and every value is looked up in that text. On Windows
// the system's functions read the file for every value, as they always have;
// they report no failure, so the status there is always done.
class Snapshot {
public:
    explicit Snapshot(const char* path);

    const FileStatus& status() const { return status_; }

    // Copies the value of key in section into buffer: at most capacity - 1
    // characters, always terminated. An absent section or key, and a file that
    // was not read, give defaultText (cut the same way). Section and key
    // names match without regard to ASCII case; blanks around names and
    // values are ignored.
    void readText(const char* section, const char* key, const char* defaultText, char* buffer,
                  int capacity) const;

private:
    std::string path_;  // the file the Windows functions read
    std::string text_;  // on Linux the file's text, decoded (see text_encoding.h)
    FileStatus status_;
};

// Snapshot(path).readText(...): one value, from a reading of its own.
void readText(const char* section, const char* key, const char* defaultText, char* buffer,
              int capacity, const char* path);

// Sets the value of key in section to text, creating the file, the section or
// the key as needed and replacing an existing value. With section, key and
// text all null it flushes any cached copy of the file instead (see flush).
FileStatus writeText(const char* section, const char* key, const char* text, const char* path);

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
// its result. On Windows it is one private-profile write per entry. Done
// when the file holds every entry (also when it already did); a failure
// writes nothing on Linux, while on Windows the entries before it stay.
FileStatus writeTexts(const std::vector<TextEntry>& entries, const char* path);

// Asks the platform to write out and forget any cached copy of the file, so
// the writes that follow start from the file as it is.
inline void flush(const char* path) { writeText(nullptr, nullptr, nullptr, path); }

// Where the plug-in keeps its settings: "C:\tonalith.ini" on Windows; on Linux
// tonalith.ini in $XDG_CONFIG_HOME (default ~/.config), looked up at every
// call so a host can point it elsewhere. The text stays valid until the next
// call on the same thread.
const char* settingsPath();

}  // namespace aurelune::profile
