#include "cli/playback/paced_file_output.h"

#include <algorithm>
#include <thread>

namespace aurelune::cli {

namespace {

// Waits are cut into short slices so a stop is seen at once, whatever the
// block size.
constexpr std::chrono::milliseconds kLongestWait{20};

}  // namespace

namespace {

OutputOptions replacing(bool mayReplace) {
    OutputOptions options;
    options.mayReplace = mayReplace;
    return options;
}

}  // namespace

PacedFileOutput::PacedFileOutput(const std::string& path, int channels, int sampleRate,
                                 bool realTime, bool mayReplace)
    : output_(path, outputFormatFor(path), channels, sampleRate, replacing(mayReplace)),
      sampleRate_(sampleRate),
      realTime_(realTime) {}

void PacedFileOutput::play(const int16_t* samples, int frames, const std::atomic<bool>& stop) {
    if (stop.load()) return;
    output_.write(samples, frames);
    framesWritten_ += frames;
    if (!realTime_) return;

    // A device takes the first block at once and each next one when the
    // previous has played.
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        start_ = now;
    }
    const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(
                                      static_cast<double>(framesWritten_) / sampleRate_));
    for (auto at = now; at < due && !stop.load(); at = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(due - at, kLongestWait));
    }
}

void PacedFileOutput::finish(bool) { output_.commit(); }

}  // namespace aurelune::cli
