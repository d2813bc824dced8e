#pragma once
// Removes the host's temporary files and folders when SIGINT, SIGTERM or
// SIGHUP ends the program half-way, so an interrupted run leaves nothing
// behind either. Normal ends and errors clean up through the owners' RAII;
// this only covers the paths those owners never get to run.

#include <string>

namespace aurelune::cli {

class CleanupOnInterrupt {
public:
    enum class Kind { file, emptyFolder };

    // Registers `path`; a file is unlinked, a folder removed with rmdir
    // (files go first, so a folder emptied by them can go too).
    CleanupOnInterrupt(const std::string& path, Kind kind);
    ~CleanupOnInterrupt();
    CleanupOnInterrupt(const CleanupOnInterrupt&) = delete;
    CleanupOnInterrupt& operator=(const CleanupOnInterrupt&) = delete;

private:
    int slot_ = -1;  // -1: no free slot, nothing registered
};

// While one lives on a thread, SIGINT, SIGTERM and SIGHUP wait for it: a
// signal that comes in meanwhile lets every open section end before it
// removes the temporary files and ends the program, and no section starts
// after it came (that thread waits for the end). So what a section does -
// rename an output into place and write its log line - happens whole or
// not at all. Keep sections short: a signal waits for them. Sections on
// one thread nest.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace aurelune::cli
