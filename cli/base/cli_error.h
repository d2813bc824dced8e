#pragma once
// The one way the command-line host reports a failure: an exception that
// carries a one-line reason and the exit status, caught in main(). Handles are
// RAII objects, so unwinding closes the plug-in, the audio files, and removes
// half-written output and private settings folders on the way out.

#include <stdexcept>
#include <string>

namespace aurelune::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,  // a file, the plug-in or the system refused
    kExitUsage = 2,    // the command line itself is wrong
    kExitShortInput = 3,  // an input ends before its declared length or fails to decode
    kExitOutputExists = 4,  // an output exists (no --overwrite) or is its own input
    kExitSomeFailed = 5,    // a batch: some inputs failed, the others were written
    // A delivery (--loudness, --true-peak) whose file, as written, could not
    // be brought within 0.1 LU of the target or under the ceiling: nothing
    // of it is written.
    kExitDeliveryMissed = 6,
};

class CliError : public std::runtime_error {
public:
    explicit CliError(const std::string& reason, int status = kExitFailure)
        : std::runtime_error(reason), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A command line that cannot be carried out as written.
class UsageError : public CliError {
public:
    explicit UsageError(const std::string& reason) : CliError(reason, kExitUsage) {}
};

// "path: reason of errno", the form every file error takes.
std::string systemErrorText(const std::string& path, int errorNumber);

// A library's message folded into one line, without its closing full stop.
std::string oneLine(std::string text);

}  // namespace aurelune::cli
