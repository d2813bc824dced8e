#pragma once
// Whole-file reads and all-or-nothing replacement of a file, for the settings
// file: whatever happens during a write, even the process dying half-way, the
// file holds either its old text or its new text, never a mix or a stub.

#include <string>
#include <string_view>

namespace aurelune::files {

enum class ReadResult {
    read,        // contents holds the whole file
    missing,     // no such file (or no such folder)
    unreadable,  // the file exists but cannot be read, or is not a plain file
};

ReadResult readWholeFile(const char* path, std::string& contents);

// Replaces the file at path with contents: writes a new file next to it,
// forces it to disk, and renames it over the old one. Missing folders on the
// way are created (mode 0700). An existing file keeps its permissions (and
// owner where allowed); one that this process may not write is left alone, as
// is everything when the folder cannot be written. A symbolic link is
// followed, so the link stays and its target changes. False when nothing was
// written.
bool replaceFile(const char* path, std::string_view contents);

}  // namespace aurelune::files
