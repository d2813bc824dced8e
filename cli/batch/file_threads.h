#pragma once
// Several files at once in this process, each on a thread and a chain of its
// own (cli/hosting/engine_processor.h): a chain starts as a freshly loaded
// plug-in does and chains share nothing, so every output is, bit for bit,
// what processing that file alone gives, however many run side by side.
// The threads take the files longest first; progress, warnings and errors
// reach the one progress line under a lock.

#include <vector>

#include "cli/analysis/analysis_report.h"
#include "cli/batch/process_plan.h"
#include "cli/batch/run_progress.h"
#include "cli/batch/batch_options.h"
#include "cli/batch/track_outcome.h"

namespace aurelune::cli {

// Runs every track, `jobs` at a time; returns the exit status of the run:
// 0 when every track was written, else the status the failed tracks share,
// or kExitFailure when they differ. With --report every track is measured
// on the way through and `reports` receives the report line of each track
// that was written, in the order of `tracks`. `finished` (when set) hears of
// each track as it ends, written or failed, with its levels when --report or
// --log had them measured; it is called under the progress line's lock.
int processInThreads(const BatchOptions& batch, const std::vector<Track>& tracks, int jobs,
                     RunProgress& progress, std::vector<ComparisonLine>* reports = nullptr,
                     const TrackFinished& finished = {});

// The tracks longest first (unknown lengths last, the order given among
// equals): a run ends soonest when the short files fill the gaps the long
// ones leave at the end.
std::vector<const Track*> longestFirst(const std::vector<Track>& tracks);

// The status of a run so far (`run`) after a track ended with `track`.
int combinedStatus(int run, int track);

}  // namespace aurelune::cli
