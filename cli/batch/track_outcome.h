#pragma once
// What became of one input of a batch: written, skipped (--skip-existing) or
// failed and why, how long it took, and its loudness and true peak before
// and after (measured when a --log asks for them). The record a --log line
// holds, and what a batch's exit status is made of.

#include <functional>
#include <optional>
#include <string>

#include "cli/analysis/loudness_analysis.h"

namespace aurelune::cli {

enum class TrackStatus { written, skipped, failed };

// Integrated loudness in LUFS and the larger true peak of the channels in
// dBTP; no value: not measured, not measurable, or silence (-inf).
struct TrackLevels {
    Measured loudnessLufs;
    Measured truePeakDbtp;
};

struct TrackOutcome {
    std::string input;   // as named in the list or on the command line
    std::string output;  // "" when the input failed before an output was named
    TrackStatus status = TrackStatus::written;
    int exitStatus = 0;   // the status this input alone would end the run with
    std::string reason;   // why it failed or was skipped; "" when written
    double seconds = 0;   // wall-clock time spent on this input
    bool measured = false;  // before and after hold the figures
    TrackLevels before;
    TrackLevels after;
    // With a loudness target: the target in LUFS and the gain applied, in dB.
    Measured targetLufs;
    Measured gainDb;
    // With a delivery (--loudness, --true-peak): the ceiling in dBTP, the
    // file as written (delivery_check.h: its loudness and a finer true
    // peak than "after"'s), whether it keeps the target and the ceiling,
    // and in how many tries; none where it was not checked.
    Measured ceilingDbtp;
    bool delivered = false;  // file, targetMet, ceilingMet and tries hold
    TrackLevels file;
    std::optional<bool> targetMet;  // none: no target
    bool ceilingMet = true;
    int tries = 0;
    bool logged = false;  // its line is in the log already (a worker's own)
};

// Hears of each track of a batch as it ends (see worker_pool.h, file_threads.h).
using TrackFinished = std::function<void(const TrackOutcome&)>;

// The levels of a measured stream, as the log gives them.
TrackLevels levelsOf(const LoudnessFigures& figures);

}  // namespace aurelune::cli
