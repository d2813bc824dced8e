#pragma once
// Changes of the chain's parameters on their way to the audio thread: any
// number of threads push (the control server's, the main thread at a
// SIGHUP), the audio thread takes them at the start of its next block. The
// pushing side serialises on a mutex of its own; the audio thread never
// takes it: it reads a ring of fixed size with two atomic indices, so no
// client can make it wait. A full queue refuses the change (the caller
// says so to the client) instead of blocking.
//
// A parameter is one of the 43 of the settings file (settings/
// parameter_table.h, by row) or one of the four of the delivery stage
// (settings/delivery_settings.h, rows 43 ... 46).
//
// Gains that would click when stepped (the pre- and post-amplifier, the
// band and wide-band maximum volumes, the delivery gain) are ramped: the
// audio thread moves them to the new value in equal steps of a factor over
// kRampChunks chunks of kRampChunkFrames frames (about 90 ms at 44.1 kHz),
// running the chain chunk by chunk meanwhile. Everything else takes its
// value at the next block.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "settings/parameter_table.h"

namespace aurelune {
class Chain;
}

namespace aurelune::cli::station {

constexpr int kDeliveryRowBase = kParameterCount;                 // 43
constexpr int kControlRows = kParameterCount + 4;                 // 47
constexpr int kRampChunkFrames = 128;  // the chain reads its settings every 256 values
constexpr int kRampChunks = 32;

struct ParameterChange {
    int row = 0;       // 0 ... 46
    double value = 0;  // in the record's own terms (a decay speed as D, dB for the delivery gain)
};

class ControlQueue {
public:
    // Any thread: queues every change or none; false when there is no room.
    bool push(const std::vector<ParameterChange>& changes);

    // The audio thread: takes every queued change into `chain`'s settings
    // (ramped ones start their ramp). Returns how many were taken.
    int apply(Chain& chain);
    // The audio thread: whether a ramp is under way, and its next step
    // (once per chunk of kRampChunkFrames frames).
    bool ramping() const { return rampsActive_ > 0; }
    void stepRamps(Chain& chain);

private:
    static constexpr std::size_t kCapacity = 1024;
    struct Ramp {
        bool active = false;
        double from = 0.0;
        double to = 0.0;
        int step = 0;
    };

    std::mutex pushMutex_;
    std::array<ParameterChange, kCapacity> items_{};
    std::atomic<std::size_t> writeIndex_{0};
    std::atomic<std::size_t> readIndex_{0};
    // Audio thread only.
    std::array<Ramp, kControlRows> ramps_{};
    int rampsActive_ = 0;
};

// Whether a step of this row would click and so is ramped.
bool rampedRow(int row);
// The current value of a row in `chain`'s settings.
double rowValue(const Chain& chain, int row);
void setRowValue(Chain& chain, int row, double value);

}  // namespace aurelune::cli::station
