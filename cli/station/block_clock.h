#pragma once
// When the audio thread runs its next block. `wall`: at the block's time on
// the monotonic clock, counted from the start, so that the programme keeps
// the wall clock's pace over hours (no drift from rounding: the due time of
// block n is start + n * frames / rate). A block more than a second late
// (the machine stalled) starts the count again from now and is counted.
// `none`: at once, as fast as the machine runs (tests, benchmarks).
// A sound card paces by its own blocking writes (sound_card_output.h), so
// it needs no clock here.

#include <cstdint>
#include <time.h>

#include "cli/station/station_config.h"

namespace aurelune::cli::station {

class BlockClock {
public:
    BlockClock(ClockKind kind, int sampleRate, int blockFrames);

    // Counts from now: the next block is due at once.
    void restart();
    // Waits until the next block is due.
    void wait();
    bool paced() const { return kind_ == ClockKind::wall; }
    // Times the count started again after a stall.
    std::uint64_t stalls() const { return stalls_; }

private:
    ClockKind kind_;
    int sampleRate_;
    int blockFrames_;
    timespec start_{};
    std::uint64_t blocks_ = 0;
    std::uint64_t stalls_ = 0;
};

}  // namespace aurelune::cli::station
