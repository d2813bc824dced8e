#include "cli/batch/run_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace aurelune::cli {
namespace {

// Redraws at most this often, so a fast run does not spend its time drawing.
constexpr std::chrono::milliseconds kRedrawInterval{100};

// "0:07", "12:34", "1:02:03", to the nearest second: audio counted block by
// block adds up to a hair under its whole length (35:00 is 2099.99... s).
std::string clock(double seconds) {
    const long long whole = std::llround(std::max(0.0, seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string speed(double done, double elapsed) {
    if (elapsed <= 0.0 || done <= 0.0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.0fx", done / elapsed);
    return text;
}

}  // namespace

RunProgress::RunProgress(double totalSeconds, int files, bool quiet, std::string verb)
    : total_(totalSeconds),
      verb_(std::move(verb)),
      files_(files),
      quiet_(quiet),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_ - kRedrawInterval) {
    struct winsize size {};
    if (terminal_ && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        width_ = size.ws_col - 1;
}

RunProgress::~RunProgress() { erase(); }

double RunProgress::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string RunProgress::render(double done, double total, double elapsed, int filesFinished,
                                int files, int width, const std::string& verb, int filesAtOnce) {
    std::string line = verb;
    if (files > 1) {
        // The files in flight: the next one, or with --jobs as many as run at once.
        const int first = std::min(filesFinished + 1, files);
        const int last = std::min(filesFinished + std::max(1, filesAtOnce), files);
        line += " " + std::to_string(first) + (last > first ? "-" + std::to_string(last) : "") + "/" +
                std::to_string(files);
    }
    std::string figures;
    if (total > 0.0) {
        const double fraction = std::clamp(done / total, 0.0, 1.0);
        char percent[16];
        std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(fraction * 100.0));
        figures = percent;
        figures += " " + clock(done) + " of " + clock(total);
    } else {
        figures = " " + clock(done);
    }
    figures += ", " + clock(elapsed) + " elapsed";
    if (total > 0.0 && done > 0.0 && elapsed > 0.0 && done < total)
        figures += ", " + clock((total - done) * elapsed / done) + " left";
    const std::string pace = speed(done, elapsed);
    if (!pace.empty()) figures += ", " + pace;

    // "label [#####.....] 42% ..." when there is room for a bar of ten.
    const int room = width - static_cast<int>(line.size() + 3 + figures.size());
    if (total > 0.0 && room >= 10) {
        const int filled = static_cast<int>(std::clamp(done / total, 0.0, 1.0) * room);
        line += " [" + std::string(filled, '#') + std::string(room - filled, '.') + "]";
    }
    line += figures;
    if (static_cast<int>(line.size()) > width) line.resize(width > 0 ? width : 0);
    return line;
}

std::string RunProgress::summary(double done, double elapsed, int filesDone, int filesFailed) {
    std::string text = std::to_string(filesDone) + (filesDone == 1 ? " file, " : " files, ") +
                       clock(done) + " of audio in ";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, elapsed < 1.0 ? "%.2g s" : "%.1f s", elapsed);
    text += seconds;
    const std::string pace = speed(done, elapsed);
    if (!pace.empty()) text += " (" + pace + " real time)";
    if (filesFailed > 0) text += "; " + std::to_string(filesFailed) + " failed";
    return text;
}

void RunProgress::advance(double seconds) {
    done_ += seconds;
    if (quiet_ || !terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    std::fprintf(stderr, "\r%s\033[K",
                 render(done_, total_, elapsed(), filesDone_ + filesFailed_, files_, width_, verb_,
                        filesAtOnce_)
                     .c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void RunProgress::expect(double seconds) {
    // Several files: their count shows the progress, not a share of a
    // total only partly known.
    if (files_ == 1 && total_ <= 0.0) total_ = seconds;
}

void RunProgress::erase() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

void RunProgress::warn(const std::string& text) {
    if (quiet_) return;
    erase();
    std::fprintf(stderr, "aurelune: warning: %s\n", text.c_str());
    std::fflush(stderr);
}

void RunProgress::error(const std::string& text) {
    erase();
    std::fprintf(stderr, "aurelune: %s\n", text.c_str());
    std::fflush(stderr);
}

void RunProgress::finish() {
    erase();
    if (quiet_ || !terminal_) return;
    std::fprintf(stderr, "aurelune: %s\n",
                 summary(done_, elapsed(), filesDone_, filesFailed_).c_str());
    std::fflush(stderr);
}

}  // namespace aurelune::cli
