#pragma once
// The station's real-time thread. Per block of `block_frames` frames:
//
//   clock (wall, or the sound card's writes)
//     -> every source that runs on its own time is read (kept only if on air)
//     -> fail-over decides the source on air (fail_over.h)
//     -> a waiting source on air is read (a playlist)
//     -> a short cross-fade where the source changed (no click at a switch)
//     -> the chain (the engine's Chain, its delivery stage included)
//     -> every output's ring (recording, mounts, sound card)
//     -> the figures for the page and /metrics (station_figures.h)
//
// It takes no lock, allocates nothing after start and never waits on a
// file, a socket or a client: sources and outputs are rings, the figures
// are atomics. With `clock = none` it runs as fast as the sources and
// outputs allow (it waits for a playlist's decoder and for room in the
// output rings instead of losing audio), for tests and benchmarks.
//
// Latency from a source's ring to the outputs' rings: the chain's
// (engine_processor.h) plus one block.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "cli/station/block_clock.h"
#include "cli/station/control_queue.h"
#include "cli/station/fail_over.h"
#include "cli/station/programme_source.h"
#include "cli/station/sample_ring.h"
#include "cli/station/station_config.h"
#include "cli/station/station_figures.h"

namespace aurelune {
class Chain;
}

namespace aurelune::cli::station {

class AudioThread {
public:
    // `controls`: the changes the audio thread takes at every block.
    AudioThread(const StationConfig& config, Chain& chain, ControlQueue& controls,
                std::vector<ProgrammeSource*> sources, std::vector<SampleRing*> outputs,
                StationFigures& figures);
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // The sound card's ring when the card is the clock (clock =
    // sound-card): the thread waits for room in it before each block
    // (sound_card_output.h).
    SampleRing* pacingRing = nullptr;

    void start();
    // Asks the thread to end after its block and waits for it.
    void stop();
    // Whether the thread has ended by itself (run_seconds reached, or
    // every source finished in an unpaced run).
    bool ended() const { return ended_.load(std::memory_order_acquire); }

private:
    void run();
    void runBlock();
    void publishMeters();
    // Reads `frames` frames of source `index` into `into` (silence where
    // missing); returns the frames it had.
    int take(std::size_t index, std::int16_t* into, int frames, bool waitForIt);

    const StationConfig& config_;
    Chain& chain_;
    ControlQueue& controls_;
    std::vector<ProgrammeSource*> sources_;
    std::vector<SampleRing*> outputs_;
    StationFigures& figures_;
    FailOver failOver_;
    BlockClock clock_;
    int channels_;
    int frames_;
    std::vector<std::vector<std::int16_t>> sourceBlocks_;  // one per source
    std::vector<std::int16_t> block_;
    int lastOnAir_ = -1;
    std::uint64_t blocks_ = 0;
    std::uint64_t lastBlock_ = 0;  // 0: no limit
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace aurelune::cli::station
