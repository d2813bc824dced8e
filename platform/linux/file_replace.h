#pragma once
// Whole-file reads and all-or-nothing replacement of a file, for the settings
// file: whatever happens during a write, even the process dying half-way, the
// file holds either its old text or its new text, never a mix or a stub.

#include <sys/types.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

#include "settings/file_status.h"

namespace aurelune::files {

enum class ReadResult {
    read,        // contents holds the whole file
    missing,     // no such file (or no such folder)
    notAFile,    // something else is there: a FIFO, a device, a folder, a socket
    unreadable,  // a plain file that cannot be read
};

// One version of a file as the file system tells it: which file, how long,
// when last changed. Any write to the file, in place or by a rename over it,
// gives another version.
struct FileVersion {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

// Only a plain file is read. The path is opened without waiting (so a FIFO
// whose writer never comes cannot block) and what was opened is checked with
// fstat before a byte is read. An open or read interrupted by a signal
// (EINTR) is tried again; any other failure leaves `contents` empty. `version`,
// when given, receives the version read; `error`, when given, the system's
// error number of an unreadable file (0 otherwise).
ReadResult readWholeFile(const char* path, std::string& contents, FileVersion* version = nullptr,
                         int* error = nullptr);

// A read's outcome as the settings layer reports it (settings/file_status.h).
FileStatus statusOf(ReadResult result, int error);

enum class ReplaceResult {
    replaced,  // the file now holds the new contents
    changed,   // the file is no longer the version given; nothing was written
    failed,    // nothing was written
};

// Replaces the file at path with contents: writes a new file next to it,
// forces it to disk, and renames it over the old one. With `onlyIf`, the
// rename happens only while the file is still that version (checked right
// before it). Missing folders on the way are created (mode 0700). An existing
// file keeps its permissions (and owner where allowed); one that this process
// may not write is left alone, as is everything when the folder cannot be
// written. A symbolic link is followed, so the link stays and its target
// changes. `error`, when given, receives the system's error number of a
// failure (0 otherwise).
ReplaceResult replaceFile(const char* path, std::string_view contents,
                          const FileVersion* onlyIf = nullptr, int* error = nullptr);

// The advisory lock of updateFile: flock on the file path + ".lock", which is
// created beside it and stays (the file itself is replaced by every write, so
// a lock on it would not hold). Released when it goes out of scope. ok() is
// false when no lock could be had, or when something other than a plain file
// (or nothing) is at path: then nothing is to be written, and state() and
// error() say why.
class FileLock {
public:
    explicit FileLock(const char* path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool ok() const { return fd_ >= 0; }
    // What was at path when the lock was asked for.
    ReadResult state() const { return state_; }
    // The system's error number when no lock could be had (0 otherwise).
    int error() const { return error_; }

private:
    int fd_ = -1;
    ReadResult state_ = ReadResult::missing;
    int error_ = 0;
};

enum class UpdateResult {
    written,    // the file holds the new text
    unchanged,  // the file already held it; nothing was written
    notAFile,   // something other than a plain file is at path; nothing was written
    failed,     // nothing was written (see the error number)
};

// A read-modify-replace of the file at path under the lock, so that two of
// our writers, in one process or in several, never work from the same old
// text: edit gets the current text (empty when the file is missing) and
// returns the new one, which replaces the file unless it is the same. A
// missing file is created (with its folders). Nothing is written when
// something other than a plain file is at path, or when the file cannot be
// read (its other contents would be lost) or replaced. A writer that does not
// take the lock (a text editor) and changes the file while the new text is
// being written makes us start again from its text (a few times at most); only
// a change in the last moment before the rename can still be lost, and only
// that one change; a file that changes under every attempt is left to its
// writer (failed, EAGAIN). `error`, when given, receives the system's error
// number of a failure (0 otherwise).
template <typename Edit>
UpdateResult updateFile(const char* path, Edit&& edit, int* error = nullptr) {
    int ignored = 0;
    int& failure = error != nullptr ? *error : ignored;
    failure = 0;
    const FileLock lock(path);
    if (!lock.ok()) {
        if (lock.state() == ReadResult::notAFile) return UpdateResult::notAFile;
        failure = lock.error();
        return UpdateResult::failed;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string contents;
        FileVersion version;
        const ReadResult state = readWholeFile(path, contents, &version, &failure);
        if (state == ReadResult::notAFile) return UpdateResult::notAFile;
        if (state != ReadResult::read && state != ReadResult::missing) return UpdateResult::failed;
        const std::string updated = edit(contents);
        if (state == ReadResult::read && updated == contents) return UpdateResult::unchanged;
        const ReplaceResult result = replaceFile(path, updated, &version, &failure);
        if (result == ReplaceResult::replaced) return UpdateResult::written;
        if (result == ReplaceResult::failed) return UpdateResult::failed;
    }
    failure = EAGAIN;
    return UpdateResult::failed;
}

}  // namespace aurelune::files
