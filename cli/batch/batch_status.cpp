#include "cli/batch/batch_status.h"

#include "cli/base/cli_error.h"

namespace aurelune::cli {

void BatchStatus::add(const TrackOutcome& outcome) {
    ++total_;
    if (outcome.status != TrackStatus::failed) return;
    const int status = outcome.exitStatus != kExitSuccess ? outcome.exitStatus : kExitFailure;
    sharedFailure_ = failed_ == 0 || sharedFailure_ == status ? status : kExitFailure;
    ++failed_;
}

int BatchStatus::exitStatus() const {
    if (failed_ == 0) return kExitSuccess;
    if (failed_ < total_) return kExitSomeFailed;
    return sharedFailure_;
}

}  // namespace aurelune::cli
