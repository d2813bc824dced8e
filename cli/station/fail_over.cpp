#include "cli/station/fail_over.h"

namespace aurelune::cli::station {

FailOver::FailOver(std::vector<FailOverSource> sources)
    : sources_(std::move(sources)), states_(sources_.size()) {
    // A source that runs on its own time starts down: it has to be heard
    // for its return time first, so a dead input at start is not put on air.
    for (std::size_t i = 0; i < sources_.size(); ++i) states_[i].up = sources_[i].waits;
}

void FailOver::observe(std::size_t index, double peak, bool complete, double seconds) {
    const FailOverSource& source = sources_[index];
    State& state = states_[index];
    if (source.waits) {
        // Judged by whether its thread keeps up: `complete` is whether a
        // whole block was there (taken on air, waiting off air).
        if (complete) {
            state.quietFor = 0.0;
            state.up = true;
        } else {
            state.quietFor += seconds;
            if (state.quietFor >= source.silenceSeconds) state.up = false;
        }
        return;
    }
    const bool quiet = !complete || !(peak > source.silenceLevel);
    if (quiet) {
        state.quietFor += seconds;
        state.loudFor = 0.0;
        if (state.up && state.quietFor >= source.silenceSeconds) state.up = false;
    } else {
        state.loudFor += seconds;
        state.quietFor = 0.0;
        if (!state.up && state.loudFor >= source.returnSeconds) state.up = true;
    }
}

int FailOver::decide() {
    int chosen = -1;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (states_[i].up) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    if (chosen != onAir_) {
        onAir_ = chosen;
        ++switches_;
    }
    return onAir_;
}

}  // namespace aurelune::cli::station
