#pragma once
// What became of reading or writing the settings file, for the callers that
// can tell someone: the command-line host, the tools, the tests.

#include <string>

namespace aurelune {

struct FileStatus {
    enum class Outcome {
        done,      // read whole, or written (or already holding that text)
        missing,   // (reads) no file there: there is nothing to read
        notAFile,  // a folder, a FIFO, a device ... is there: nothing is read or written
        failed,    // the system refused; `error` tells why
    };
    Outcome outcome = Outcome::done;
    // The system's error number of a failure (errno values), 0 when it gave none.
    int error = 0;

    // Neither done nor missing: the file is there but could not be used.
    bool refused() const { return outcome == Outcome::notAFile || outcome == Outcome::failed; }
};

// The reason in words, for a message: "No such file or directory", "not a
// regular file", the system's text for the error number ("Input/output
// error"), "the system gave no reason".
std::string describe(const FileStatus& status);

}  // namespace aurelune
