#pragma once
// Several files at once through a plug-in library (--plugin), each in a
// worker process of its own. The library keeps one process-wide chain, so a
// file processed alone in a fresh process is the only way to get exactly
// what processing that file alone gives; a worker per file is that, however
// many run side by side. (The engine runs them in threads instead:
// file_threads.h.) Workers report progress, warnings and their error
// to the parent over a pipe, and the parent draws the one progress line.
// A worker dies with its parent (SIGTERM), taking its temporary file along.

#include <vector>

#include "cli/analysis/analysis_report.h"
#include "cli/batch/batch_options.h"
#include "cli/batch/process_plan.h"
#include "cli/batch/run_progress.h"
#include "cli/batch/track_outcome.h"

namespace aurelune::cli {

// Runs every track, `jobs` at a time; returns the exit status of the run:
// 0 when every track was written, else the status the failed tracks share,
// or kExitFailure when they differ. With --report every worker measures its
// track on the way through and `reports` receives the report line of each
// track that was written, in the order of `tracks`.
// `finished` (when set) hears of each track as it ends, written or failed,
// with its levels when --report or --log had them measured.
int processInWorkers(const BatchOptions& batch, const std::vector<Track>& tracks, int jobs,
                     RunProgress& progress, std::vector<ComparisonLine>* reports = nullptr,
                     const TrackFinished& finished = {});

}  // namespace aurelune::cli
