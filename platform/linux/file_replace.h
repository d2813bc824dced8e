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
    notAFile,    // something else is there: a FIFO, a device, a folder, a socket
    unreadable,  // a plain file that cannot be read
};

// Only a plain file is read. The path is opened without waiting (so a FIFO
// whose writer never comes cannot block) and what was opened is checked with
// fstat before a byte is read.
ReadResult readWholeFile(const char* path, std::string& contents);

// A read-modify-replace of the file at path under an advisory lock (flock on
// the file path + ".lock", which is created beside it and stays), so that two
// of our writers, in one process or in several, never work from the same old
// text: edit gets the current text (empty when the file is missing) and
// returns the new one, which replaces the file with replaceFile unless it is
// the same. A missing file is created (with its folders). Nothing is written when something other than a plain
// file is at path, when the file cannot be read (its other contents would be
// lost), or when it cannot be replaced. A writer that does not take the lock
// (a text editor) can still change the file between our read and our
// replace; that one change is then lost, nothing more. False when nothing was
// written.
template <typename Edit>
bool updateFile(const char* path, Edit&& edit);

// Replaces the file at path with contents: writes a new file next to it,
// forces it to disk, and renames it over the old one. Missing folders on the
// way are created (mode 0700). An existing file keeps its permissions (and
// owner where allowed); one that this process may not write is left alone, as
// is everything when the folder cannot be written. A symbolic link is
// followed, so the link stays and its target changes. False when nothing was
// written.
bool replaceFile(const char* path, std::string_view contents);

// The lock and the current text for updateFile; released when it goes out of
// scope. ok() is false when the update must not go ahead.
class LockedFile {
public:
    explicit LockedFile(const char* path);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool existed() const { return existed_; }
    const std::string& contents() const { return contents_; }

private:
    int fd_ = -1;
    bool existed_ = false;
    std::string contents_;
};

template <typename Edit>
bool updateFile(const char* path, Edit&& edit) {
    const LockedFile file(path);
    if (!file.ok()) return false;
    const std::string updated = edit(file.contents());
    if (file.existed() && updated == file.contents()) return false;
    return replaceFile(path, updated);
}

}  // namespace aurelune::files
