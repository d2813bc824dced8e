#pragma once
// Which source is on air: the first, in priority order, that is up. A
// source goes down once it has been silent (its block's peak below its
// silence level, or missing audio) for its silence time, and comes up
// again once it has been above that level for its return time. A source
// that waits (a playlist: read only while on air) is judged only by
// whether it has audio: it cannot be heard while another one is on air, so
// its silence would never end; it goes down when its thread has nothing
// for it (all tracks bad, the end of a list without loop).
//
// Plain logic over block figures, no thread, no clock of its own: the
// audio thread feeds it one observation per source and block, which is
// what the tests drive too.

#include <cstdint>
#include <string>
#include <vector>

namespace aurelune::cli::station {

struct FailOverSource {
    std::string name;
    bool waits = false;            // read only while on air
    double silenceLevel = 0.0;     // a peak at or below this is silence, in sample units
    double silenceSeconds = 0.5;
    double returnSeconds = 0.5;
};

class FailOver {
public:
    explicit FailOver(std::vector<FailOverSource> sources);

    // One block of `seconds` for source `index`: its peak in sample units and
    // whether all of the block was there (for a waiting source off air:
    // whether a whole block is waiting in its ring).
    void observe(std::size_t index, double peak, bool complete, double seconds);

    // Decides after every source of the block is observed; returns the
    // source on air, or -1 when none is up. Changes are counted.
    int decide();

    int onAir() const { return onAir_; }
    bool up(std::size_t index) const { return states_[index].up; }
    std::uint64_t switches() const { return switches_; }

private:
    struct State {
        bool up = true;
        double quietFor = 0.0;
        double loudFor = 0.0;
    };
    std::vector<FailOverSource> sources_;
    std::vector<State> states_;
    int onAir_ = -1;
    std::uint64_t switches_ = 0;
};

}  // namespace aurelune::cli::station
