#include "cli/station/block_clock.h"

#include <cerrno>

namespace aurelune::cli::station {
namespace {

constexpr std::int64_t kBillion = 1000000000;

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * kBillion + t.tv_nsec; }

timespec fromNanoseconds(std::int64_t n) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(n / kBillion);
    t.tv_nsec = static_cast<long>(n % kBillion);
    return t;
}

}  // namespace

BlockClock::BlockClock(ClockKind kind, int sampleRate, int blockFrames)
    : kind_(kind), sampleRate_(sampleRate), blockFrames_(blockFrames) {
    clock_gettime(CLOCK_MONOTONIC, &start_);
}

void BlockClock::restart() {
    clock_gettime(CLOCK_MONOTONIC, &start_);
    blocks_ = 0;
}

void BlockClock::wait() {
    if (kind_ != ClockKind::wall) return;
    ++blocks_;
    // The due time of the block after this one's: the block just made is
    // the audio of [n - 1, n) blocks, handed on at n - 1 at the latest.
    const std::int64_t due =
        nanoseconds(start_) + static_cast<std::int64_t>(
                                  (static_cast<long double>(blocks_ - 1) * blockFrames_ * kBillion) / sampleRate_);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (nanoseconds(now) - due > kBillion) {
        ++stalls_;
        start_ = now;
        blocks_ = 1;
        return;
    }
    const timespec until = fromNanoseconds(due);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace aurelune::cli::station
