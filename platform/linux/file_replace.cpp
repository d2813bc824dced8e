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
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

ReadResult openFailure(int error) {
    if (error == ENOENT || error == ENOTDIR) return ReadResult::missing;
    if (error == ENXIO) return ReadResult::notAFile;  // a socket
    return ReadResult::unreadable;
}

// Checks that fd is a plain file, then reads all of it from the start.
ReadResult readOpenedFile(int fd, std::string& contents) {
    contents.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) return ReadResult::unreadable;
    if (!S_ISREG(info.st_mode)) return ReadResult::notAFile;
    if (::lseek(fd, 0, SEEK_SET) != 0) return ReadResult::unreadable;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            contents.clear();
            return ReadResult::unreadable;
        }
        if (n == 0) break;
        contents.append(chunk, static_cast<std::size_t>(n));
    }
    return ReadResult::read;
}

}  // namespace

ReadResult readWholeFile(const char* path, std::string& contents) {
    contents.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    FileDescriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return openFailure(errno);
    return readOpenedFile(fd.get(), contents);
}

bool replaceFile(const char* path, std::string_view contents) {
    std::string target = path;
    struct stat info {};
    if (::lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path, resolved) == nullptr) return false;
        target = resolved;
    }

    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists) {
        if (!S_ISREG(info.st_mode)) return false;
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    } else {
        if (errno != ENOENT) return false;
        createParentFolders(target);
    }

    std::string temporary;
    FileDescriptor fd(createTemporaryNextTo(target, temporary));
    if (fd.get() < 0) return false;

    bool ok = true;
    if (exists) {
        ok = ::fchmod(fd.get(), info.st_mode & 07777) == 0;
        if (ok && (info.st_uid != ::geteuid() || info.st_gid != ::getegid())) {
            // Only a privileged process may hand the file back to its owner;
            // for everyone else this fails and the file becomes theirs.
            (void)!::fchown(fd.get(), info.st_uid, info.st_gid);
        }
    }
    ok = ok && writeAll(fd.get(), contents);
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

LockedFile::LockedFile(const char* path) {
    // The lock is on a file of its own beside the settings file: the settings
    // file itself is replaced by every write, and a lock on the file that a
    // writer has just renamed away would keep nobody out.
    // Nothing is created beside something that will not be written anyway
    // (a FIFO, a device, a folder, a file we cannot read).
    const ReadResult before = readWholeFile(path, contents_);
    if (before != ReadResult::read && before != ReadResult::missing) return;
    const std::string lockPath = std::string(path) + ".lock";
    createParentFolders(lockPath);
    FileDescriptor lock(::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (lock.get() < 0) return;
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    int locked;
    do {
        locked = ::flock(lock.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return;

    const ReadResult state = readWholeFile(path, contents_);
    if (state != ReadResult::read && state != ReadResult::missing) return;
    existed_ = state == ReadResult::read;
    fd_ = lock.get();
    lock.release();
}

LockedFile::~LockedFile() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace aurelune::files
