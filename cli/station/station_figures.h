#pragma once
// What the audio thread tells everyone else: the meters of its last block
// and its counters, each an atomic written whole by the audio thread and
// read by the page's feed, /metrics and the log (relaxed order: a reader
// may see one meter of this block beside another of the last, which a
// meter display never shows). Nothing here is ever waited on.

#include <array>
#include <atomic>
#include <cstdint>

namespace aurelune::cli::station {

constexpr int kMaximumSources = 16;
constexpr int kMeteredBands = 8;

struct StationFigures {
    // Counters since the start.
    std::atomic<std::uint64_t> frames{0};        // processed and handed to the outputs
    std::atomic<std::uint64_t> switches{0};      // changes of the source on air
    std::atomic<std::uint64_t> underruns{0};     // blocks the source on air could not fill
    std::atomic<std::uint64_t> stalls{0};        // blocks more than a second late (xruns)
    std::atomic<std::uint64_t> outputOverruns{0};// values an output's ring could not take
    std::atomic<std::uint64_t> changesApplied{0};// control changes that reached the chain
    std::atomic<int> onAir{-1};                  // index of the source on air, -1: none
    std::array<std::atomic<bool>, kMaximumSources> sourceUp{};
    std::atomic<double> blockCpuSeconds{0.0};    // the audio thread's time for the last block
    std::atomic<double> sourceWaitSeconds{0.0};  // how long the on-air source's oldest frame waited for its block

    // The meters of the last block (engine/chain.h MeterValues), sample
    // units and factors as the chain keeps them.
    std::array<std::atomic<double>, 2> inputPeak{};
    std::array<std::atomic<double>, 2> outputPeak{};
    std::atomic<double> singleGain{1.0};
    std::atomic<double> singleMaximumVolume{1.0};
    std::array<std::array<std::atomic<double>, 2>, kMeteredBands> bandGain{};
    std::array<std::atomic<double>, kMeteredBands> bandTargetGain{};
    std::atomic<double> inputPhaseCancellation{0.0};
    std::atomic<double> processedPhaseCancellation{0.0};
    std::atomic<double> inputLevelDifference{0.0};
    std::atomic<double> processedLevelDifference{0.0};
    std::atomic<double> deliveryGain{1.0};  // the delivery limiter's lowest gain of the block

    static_assert(std::atomic<double>::is_always_lock_free, "meters must be lock-free");
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "counters must be lock-free");
};

}  // namespace aurelune::cli::station
