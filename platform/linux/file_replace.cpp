#include "platform/linux/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace aurelune::files {

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor over; it is no longer closed here.
    void release() { fd_ = -1; }
    // Closes now and tells whether the close succeeded (a failed close can be
    // the first report of a failed write).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// mkdir -p for the folder that holds path; failures show up later, when the
// new file cannot be created.
void createParentFolders(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            ::mkdir(folder.substr(0, i).c_str(), 0700);
        }
    }
}

// A name next to target that no other write uses: the process id keeps other
// processes apart, the counter other writes of this process; O_EXCL catches
// a stale file left by a process that died.
int createTemporaryNextTo(const std::string& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp." + std::to_string(::getpid()) + "." +
               std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // An interrupted open created nothing: the next name is tried.
        if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
    }
    return -1;
}

ReadResult openFailure(int error) {
    if (error == ENOENT || error == ENOTDIR) return ReadResult::missing;
    if (error == ENXIO) return ReadResult::notAFile;  // a socket
    return ReadResult::unreadable;
}

FileVersion versionOf(const struct stat& info) {
    FileVersion version;
    version.exists = true;
    version.device = info.st_dev;
    version.inode = info.st_ino;
    version.size = info.st_size;
    version.modified = info.st_mtim;
    version.changed = info.st_ctim;
    return version;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameVersion(const FileVersion& a, const FileVersion& b) {
    if (a.exists != b.exists) return false;
    return !a.exists || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                         sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed));
}

// The version at path now (following a symbolic link); a missing file is a
// version of its own. False when it cannot be told.
bool currentVersion(const std::string& path, FileVersion& version) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        version = versionOf(info);
        return true;
    }
    version = FileVersion{};
    return errno == ENOENT;
}

// Checks that fd is a plain file, then reads all of it from the start.
ReadResult readOpenedFile(int fd, std::string& contents, FileVersion* version, int& error) {
    contents.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
        return ReadResult::unreadable;
    }
    if (!S_ISREG(info.st_mode)) return ReadResult::notAFile;
    if (version != nullptr) *version = versionOf(info);
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        error = errno;
        return ReadResult::unreadable;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            contents.clear();
            return ReadResult::unreadable;
        }
        if (n == 0) break;
        contents.append(chunk, static_cast<std::size_t>(n));
    }
    return ReadResult::read;
}

}  // namespace

ReadResult readWholeFile(const char* path, std::string& contents, FileVersion* version, int* error) {
    int ignored = 0;
    int& failure = error != nullptr ? *error : ignored;
    failure = 0;
    contents.clear();
    if (version != nullptr) *version = FileVersion{};
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int opened;
    do {
        opened = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        const ReadResult result = openFailure(errno);
        if (result == ReadResult::unreadable) failure = errno;
        return result;
    }
    FileDescriptor fd(opened);
    return readOpenedFile(fd.get(), contents, version, failure);
}

FileStatus statusOf(ReadResult result, int error) {
    switch (result) {
        case ReadResult::read:
            return {FileStatus::Outcome::done, 0};
        case ReadResult::missing:
            return {FileStatus::Outcome::missing, 0};
        case ReadResult::notAFile:
            return {FileStatus::Outcome::notAFile, 0};
        case ReadResult::unreadable:
            break;
    }
    return {FileStatus::Outcome::failed, error};
}

ReplaceResult replaceFile(const char* path, std::string_view contents, const FileVersion* onlyIf,
                          int* error) {
    int ignored = 0;
    int& failure = error != nullptr ? *error : ignored;
    failure = 0;
    // Keeps the first failure's error number (later clean-up calls may set errno again).
    auto fail = [&failure](int number) {
        if (failure == 0) failure = number;
        return ReplaceResult::failed;
    };
    std::string target = path;
    struct stat info {};
    if (::lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path, resolved) == nullptr) return fail(errno);
        target = resolved;
    }

    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists) {
        if (!S_ISREG(info.st_mode)) return fail(EISDIR);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
    } else {
        if (errno != ENOENT) return fail(errno);
        createParentFolders(target);
    }

    std::string temporary;
    FileDescriptor fd(createTemporaryNextTo(target, temporary));
    if (fd.get() < 0) return fail(errno);

    // Each step runs only while every step before it succeeded.
    bool ok = true;
    auto step = [&ok, &fail](bool succeeded) {
        if (ok && !succeeded) {
            fail(errno);
            ok = false;
        }
    };
    if (exists) {
        step(::fchmod(fd.get(), info.st_mode & 07777) == 0);
        if (ok && (info.st_uid != ::geteuid() || info.st_gid != ::getegid())) {
            // Only a privileged process may hand the file back to its owner;
            // for everyone else this fails and the file becomes theirs.
            (void)!::fchown(fd.get(), info.st_uid, info.st_gid);
        }
    }
    if (ok) step(writeAll(fd.get(), contents));
    if (ok) step(::fsync(fd.get()) == 0);
    step(fd.close());
    if (ok && onlyIf != nullptr) {
        // Someone who does not take our lock (an editor) may have written
        // the file while we wrote ours: then ours is built on an old text.
        FileVersion now;
        if (!currentVersion(target, now) || !sameVersion(now, *onlyIf)) {
            ::unlink(temporary.c_str());
            return ReplaceResult::changed;
        }
    }
    if (ok) step(::rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok) ::unlink(temporary.c_str());
    return ok ? ReplaceResult::replaced : ReplaceResult::failed;
}

FileLock::FileLock(const char* path) {
    // Nothing is created beside something that will not be written anyway
    // (a FIFO, a device, a folder, a file we cannot read).
    std::string contents;
    state_ = readWholeFile(path, contents, nullptr, &error_);
    if (state_ != ReadResult::read && state_ != ReadResult::missing) return;
    const std::string lockPath = std::string(path) + ".lock";
    createParentFolders(lockPath);
    int opened;
    do {
        opened = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        error_ = errno;
        return;
    }
    FileDescriptor lock(opened);
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0) {
        error_ = errno;
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        error_ = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return;
    }
    int locked;
    do {
        locked = ::flock(lock.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        error_ = errno;
        return;
    }
    fd_ = lock.get();
    lock.release();
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace aurelune::files
