#pragma once
// A file that appears at its destination complete or not at all. It is
// written under a hidden temporary name in the destination's own folder
// (so the final rename stays on one file system) and renamed over the
// destination by commit(). Until then the destination, if it exists, is not
// touched; an object destroyed without commit() removes its temporary file.
//
// Permissions are those of a normally written file: a new file gets
// 0666 minus the umask, a file written over keeps its mode (and, for root,
// its owner). The destination must be a regular file or absent; a symbolic
// link is followed, so the file it names is the one replaced.
//
// Without `mayReplace` an existing destination is refused up front
// (kExitOutputExists), and the final rename refuses too should one have
// appeared in the meantime.

#include <memory>
#include <string>
#include <vector>

#include "cli/base/interrupt_cleanup.h"

namespace aurelune::cli {

class AtomicFile {
public:
    // Throws CliError when the destination cannot be replaced or the folder
    // takes no new file.
    AtomicFile(const std::string& destination, bool mayReplace);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    int descriptor() const { return descriptor_; }
    // Where the file is until commit(), readable by name (to check it).
    const std::string& temporaryPath() const { return temporary_; }

    // Flushes, closes and renames over the destination; throws CliError on
    // failure, after which nothing new is left behind.
    void commit();

private:
    std::string destination_;  // as the user named it, for messages
    std::string target_;       // the path that is replaced (links followed)
    std::string temporary_;
    int descriptor_ = -1;
    bool mayReplace_;
    bool committed_ = false;
    std::unique_ptr<CleanupOnInterrupt> interruptCleanup_;
};

// "x exists (--overwrite replaces it)", the refusal of an existing output.
[[noreturn]] void refuseExistingOutput(const std::string& path);

// True when both paths exist and name the same file (device and inode), by
// whatever names or links.
bool sameFile(const std::string& first, const std::string& second);

// The refusals every command that writes a file makes before any work
// (kExitOutputExists): an output that is one of `inputs`, by any name or
// link, always; an output that exists as a file unless `mayReplace`. "-" and
// outputs that are no file (a device, a pipe) hold nothing to lose.
void refuseToReplace(const std::string& output, const std::vector<std::string>& inputs,
                     bool mayReplace);

// True when `path` names (links followed) a character device or a pipe,
// such as /dev/null: written like standard output, once complete.
bool isStreamDevice(const std::string& path);

}  // namespace aurelune::cli
