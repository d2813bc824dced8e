#pragma once
// The exit status of a batch, made of its inputs' own, so that a script or
// a scheduler can tell from it alone whether everything, something or
// nothing failed:
//
//   0   no input failed (each was written, or kept by --skip-existing)
//   5   some inputs failed and the others were written or kept
//   1, 3 or 4   every input failed: the status they share (1 when they differ)
//
// A batch of one input ends as that input alone does.

#include "cli/batch/track_outcome.h"

namespace aurelune::cli {

class BatchStatus {
public:
    void add(const TrackOutcome& outcome);
    int exitStatus() const;
    int failed() const { return failed_; }
    int total() const { return total_; }

private:
    int total_ = 0;
    int failed_ = 0;
    int sharedFailure_ = 0;  // the status the failures share; kExitFailure when they differ
};

}  // namespace aurelune::cli
