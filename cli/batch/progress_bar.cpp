#include "cli/batch/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace aurelune::cli {

ProgressBar::ProgressBar(std::string label, long long total, int sampleRate)
    : label_(std::move(label)),
      total_(total),
      sampleRate_(sampleRate > 0 ? sampleRate : 1),
      enabled_(isatty(STDERR_FILENO) == 1) {
    struct winsize size {};
    if (enabled_ && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        width_ = size.ws_col - 1;
}

ProgressBar::~ProgressBar() { finish(); }

std::string ProgressBar::render(const std::string& label, long long done, long long total,
                                int sampleRate, int width) {
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, " %.1f s", static_cast<double>(done) / sampleRate);
    std::string line = label;
    if (total > 0) {
        const long long clamped = std::min(std::max(done, 0LL), total);
        const int percent = static_cast<int>(clamped * 100 / total);
        char figure[16];
        std::snprintf(figure, sizeof figure, " %3d%%", percent);
        // "label [#####.....] 42% 3.1 s"
        const int room = width - static_cast<int>(line.size() + 3 + std::string(figure).size() +
                                                  std::string(seconds).size());
        if (room >= 10) {
            const int filled = static_cast<int>(clamped * room / total);
            line += " [" + std::string(filled, '#') + std::string(room - filled, '.') + "]";
        }
        line += figure;
    }
    line += seconds;
    if (static_cast<int>(line.size()) > width) line.resize(width > 0 ? width : 0);
    return line;
}

void ProgressBar::update(long long done) {
    if (!enabled_) return;
    // A hundredth of the file, or a second of audio when the length is unknown.
    const long long step = total_ > 0 ? done * 100 / total_ : done / sampleRate_;
    if (step == lastStep_) return;
    lastStep_ = step;
    std::fprintf(stderr, "\r%s\033[K", render(label_, done, total_, sampleRate_, width_).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace aurelune::cli
