#pragma once
// What FFmpeg's libraries log while they read or write our files, routed
// through our own messages: "aurelune: warning: NAME: <the library's line>"
// on standard error, nothing at all with --quiet. Only errors are shown
// (their warnings are notes such as "Estimating duration from bitrate"),
// and at most a few lines per file (a damaged MP3 makes the
// decoder complain once per broken frame).

#include <string>

namespace aurelune::cli {

// Once per run, before any file is opened; quiet leaves every library line
// out. Safe to call again (the last call holds).
void routeLibraryLog(bool quiet);

// Names the file the library lines logged on this thread are about, for as
// long as it lives; nests. With `lastLine` the lines are not shown but kept
// there (the first since it was last emptied), for a message of our own that
// names the fault (a decoder's "invalid residual" in "damaged at 7.1 s").
class LibraryLogScope {
public:
    explicit LibraryLogScope(const std::string& name, std::string* lastLine = nullptr);
    ~LibraryLogScope();
    LibraryLogScope(const LibraryLogScope&) = delete;
    LibraryLogScope& operator=(const LibraryLogScope&) = delete;

private:
    const std::string* previousName_;
    std::string* previousLine_;
};

}  // namespace aurelune::cli
