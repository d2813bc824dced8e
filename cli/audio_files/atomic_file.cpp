#include "cli/audio_files/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Best effort: makes the rename itself durable.
void syncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void refuseExistingOutput(const std::string& path) {
    throw CliError(path + " exists (--overwrite replaces it)", kExitOutputExists);
}

void refuseToReplace(const std::string& output, const std::vector<std::string>& inputs,
                     bool mayReplace) {
    if (output == "-") return;
    for (const std::string& input : inputs)
        if (input != "-" && (input == output || sameFile(input, output)))
            throw CliError("cannot write " + output + ": it is the input " + input +
                               " (name another output)",
                           kExitOutputExists);
    struct stat status {};
    if (!mayReplace && stat(output.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        refuseExistingOutput(output);
}

bool isStreamDevice(const std::string& path) {
    struct stat status {};
    return path != "-" && stat(path.c_str(), &status) == 0 &&
           (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
}

AtomicFile::AtomicFile(const std::string& destination, bool mayReplace)
    : destination_(destination), target_(destination), mayReplace_(mayReplace) {
    if (destination.empty() || destination.back() == '/')
        throw CliError("cannot write " + destination + ": not a file name");

    struct stat existing {};
    bool replacing = false;
    if (lstat(destination.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            // Follow the link so the file it names is replaced, not the link.
            // A dangling link is simply replaced by the new file.
            char resolved[PATH_MAX];
            if (realpath(destination.c_str(), resolved) != nullptr) target_ = resolved;
        }
        if (stat(target_.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode))
                throw CliError("cannot write " + systemErrorText(destination, EISDIR));
            if (!S_ISREG(existing.st_mode))
                throw CliError("cannot write " + destination +
                               ": it exists and is not a regular file");
            if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
                throw CliError("cannot write " + systemErrorText(destination, errno));
            replacing = true;
        }
        if (!mayReplace) refuseExistingOutput(destination);
    } else if (errno != ENOENT) {
        throw CliError("cannot write " + systemErrorText(destination, errno));
    }

    // Hidden, and short enough for any file system's name limit.
    std::string name = nameOf(target_);
    if (name.size() > 200) name.resize(200);
    temporary_ = folderOf(target_) + "/." + name + ".aurelune-XXXXXX";
    {
        // Made and registered for clean-up as one step as far as signals
        // go: a signal while other threads write their files must not end
        // the program between the two, leaving this one behind.
        const InterruptsHeld making;
        descriptor_ = mkostemp(&temporary_[0], O_CLOEXEC);
        if (descriptor_ < 0) {
            const int error = errno;
            throw CliError("cannot write " + systemErrorText(destination, error));
        }
        interruptCleanup_ =
            std::make_unique<CleanupOnInterrupt>(temporary_, CleanupOnInterrupt::Kind::file);
    }

    // mkostemp creates the file private (0600); give it the mode a plain
    // open() would have left.
    if (replacing) {
        if (geteuid() == 0) (void)!fchown(descriptor_, existing.st_uid, existing.st_gid);
        fchmod(descriptor_, existing.st_mode & 0777);
    } else {
        fchmod(descriptor_, 0666 & ~currentUmask());
    }
}

AtomicFile::~AtomicFile() {
    if (descriptor_ >= 0) close(descriptor_);
    if (!committed_) unlink(temporary_.c_str());
}

void AtomicFile::commit() {
    if (fsync(descriptor_) != 0 && errno != EINVAL) {
        const int error = errno;
        throw CliError("cannot write " + systemErrorText(destination_, error));
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0) {
        const int error = errno;
        throw CliError("cannot write " + systemErrorText(destination_, error));
    }
    if (mayReplace_) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            throw CliError("cannot write " + systemErrorText(destination_, error));
        }
    } else if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                         RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST) refuseExistingOutput(destination_);
        // A file system without the flag: a hard link fails the same way on
        // an existing name, and the temporary name then goes.
        if (error != EINVAL || link(temporary_.c_str(), target_.c_str()) != 0) {
            const int linkError = error == EINVAL ? errno : error;
            if (linkError == EEXIST) refuseExistingOutput(destination_);
            throw CliError("cannot write " + systemErrorText(destination_, linkError));
        }
        unlink(temporary_.c_str());
    }
    committed_ = true;
    syncFolder(folderOf(target_));
}

}  // namespace aurelune::cli
