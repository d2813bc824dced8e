#pragma once
// What a `process` run will write, worked out and checked before any audio
// is touched: one track per input, with its output name and format. Every
// refusal that does not need the audio itself comes from here, so that a
// batch that cannot be done as asked writes nothing at all.

#include <string>
#include <vector>

#include "cli/batch/batch_options.h"
#include "cli/batch/track_outcome.h"
#include "cli/hosting/track.h"

namespace aurelune::cli {

// Throws UsageError for names and formats that do not fit together, and
// CliError for an input that cannot be read, an output that exists without
// --overwrite or that names its input (kExitOutputExists), two inputs that
// would share an output, and --gapless inputs of different rates or layouts.
//
// With `settled` (a batch whose inputs stand alone: not --gapless) an input
// that cannot be done fails alone instead: its outcome, reason and status
// go to `settled` and the other inputs are planned; so does an input whose
// output exists under --skip-existing, as skipped. Only a command line that
// cannot be carried out at all still throws. A --gapless album is not
// settled input by input: it is planned whole or refused, and with
// --skip-existing and every output there, skipped whole (every track to
// `settled`, no tracks planned).
std::vector<Track> planTracks(const PlanOptions& plan, std::vector<TrackOutcome>* settled = nullptr);

// Throws CliError when `output`, of a batch with an output folder, would be
// written through a symbolic link (its own name, or a folder on the way)
// that leads out of that folder, unless PlanOptions::followOutputLinks.
void refuseOutputOutsideFolder(const PlanOptions& plan, const std::string& output);

// What --skip-existing makes of a track whose output exists.
TrackOutcome skippedOutcome(const Track& track);

// True when --skip-existing is given and `output` exists as a file: another
// batch on the same folder finished it since the plan was made.
bool finishedElsewhere(const BatchOptions& batch, const std::string& output);

}  // namespace aurelune::cli
