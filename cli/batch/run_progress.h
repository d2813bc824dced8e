#pragma once
// The progress line of a `process` run on standard error, for the whole run
// however many files it has: audio done of the total, elapsed time, time
// left and speed in times real time; and one summary line at the end. Both
// only when standard error is a terminal and the run is not quiet, so logs
// and pipes get nothing but the messages that matter. Warnings and errors go
// through here too, so they never land in the middle of the line.

#include <chrono>
#include <string>

#include "cli/base/run_listener.h"

namespace aurelune::cli {

class RunProgress : public RunListener {
public:
    // `totalSeconds` of audio to go (0 when unknown), in `files` files;
    // `verb` starts the line ("processing", "measuring").
    RunProgress(double totalSeconds, int files, bool quiet, std::string verb = "processing");
    ~RunProgress() override;  // erases the line
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    void advance(double seconds) override;
    // With one file of unknown length: its length once it is open.
    void expect(double seconds) override;
    void warn(const std::string& text) override;  // "aurelune: warning: <text>"
    void error(const std::string& text);          // "aurelune: <text>"
    void fileDone() { ++filesDone_; }
    // A run on one processor (one file, or a gapless album) counts its
    // tracks as each is written.
    void trackWritten() override { fileDone(); }
    void fileFailed() { ++filesFailed_; }
    // Files processed side by side (--jobs): that many are in flight while
    // enough are left.
    void setFilesAtOnce(int files) { filesAtOnce_ = files; }

    // The summary line, on a terminal only; erases the progress line first.
    void finish();
    // Erases the progress line (before other text on the same terminal); the
    // next advance draws it again.
    void erase();

    // The line for `done` of `total` seconds after `elapsed` seconds,
    // `width` characters at most: "processing 3/32 [###...] 42% 1:23 of
    // 3:20, 0:01 elapsed, 0:02 left, 56x", with "3-6/32" while files 3 to 6
    // are in flight. `filesFinished` counts the failed files too. Times are
    // rounded to the second.
    static std::string render(double done, double total, double elapsed, int filesFinished,
                              int files, int width, const std::string& verb = "processing",
                              int filesAtOnce = 1);
    // "3 files, 1:02:03 of audio in 12.5 s (297x real time)"; a run shorter
    // than a second in two figures ("in 0.043 s").
    static std::string summary(double done, double elapsed, int filesDone, int filesFailed);

private:
    double elapsed() const;

    double total_;
    std::string verb_;
    int files_;
    bool quiet_;
    bool terminal_;
    int width_ = 80;
    double done_ = 0.0;
    int filesDone_ = 0;
    int filesFailed_ = 0;
    int filesAtOnce_ = 1;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace aurelune::cli
