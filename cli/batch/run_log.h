#pragma once
// --log FILE: one JSON object a line per input of a batch, appended, so that
// a script can read what each file became (and a resumed task adds to what
// the killed one wrote):
//
//   {"input": "/music/in/a.flac", "output": "/music/out/a.flac", "status": "written",
//    "exit": 0, "reason": null, "seconds": 1.234567,
//    "before": {"loudness_lufs": -14.5, "true_peak_dbtp": 0.6},
//    "after": {"loudness_lufs": -15.0, "true_peak_dbtp": 0.4},
//    "target_lufs": null, "gain_db": null, "ceiling_dbtp": null, "file": null,
//    "target_met": null, "ceiling_met": null, "tries": null}
//
// (on one line). Both names are absolute (RunLog makes them so), whatever
// the command line or the list said; every key is on every line. "status" is "written", "skipped" (--skip-existing found
// the output complete) or "failed"; "exit" is the status the input alone
// would give; "before" and "after" are null where nothing was measured, and
// a figure is null when not measurable or silent. With a delivery
// (--loudness, --true-peak) "ceiling_dbtp" is the ceiling, "file" the file
// as written, decoded back and measured for the check (its true peak by a
// finer interpolator than "after"'s), "target_met" and "ceiling_met" say
// whether it keeps them (null: no target, or not checked) and "tries" how
// many encodings it took; a delivery that missed is "failed" with exit 6.
// Every line is valid JSON:
// a name that is not valid UTF-8 is written with U+FFFD for each byte that
// is not, and its exact bytes follow in "input_bytes" (or "output_bytes"),
// percent-escaped as in a URL (%XX for every byte that is not printable
// ASCII, and for '%'), which a script decodes with urllib.parse.unquote_to_bytes.
//
// Each line is handed to the kernel in one write() on a descriptor opened
// with O_APPEND, so several processes appending to one file on a local file
// system never interleave or overwrite each other's lines, and a process
// killed at any moment leaves whole lines only. (NFS does not keep O_APPEND
// atomic across clients: there, give each task a file of its own.)

#include <string>

#include "cli/batch/track_outcome.h"
#include "cli/hosting/track_stream.h"

namespace aurelune::cli {

// The delivery's figures of a track (track_stream.h) into its outcome.
void addDelivery(TrackOutcome& outcome, const DeliveryFigures& figures);

// The line for `outcome`, ending in "\n".
std::string logLine(const TrackOutcome& outcome);

class RunLog {
public:
    // Opens (creating it, and the folders up to it, when missing) the file
    // at `path` for appending. Throws CliError when it cannot be, before any
    // work is done.
    explicit RunLog(const std::string& path);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Appends the line of `outcome`; throws CliError when the write fails
    // or comes up short (a full disk).
    void record(const TrackOutcome& outcome);

private:
    std::string path_;
    int descriptor_ = -1;
};

}  // namespace aurelune::cli
