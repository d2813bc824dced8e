#pragma once
// A Chain of the host's own (engine/chain.h) that `process --plot` runs
// beside the plug-in: loaded with the settings file the plug-in's init
// reads, fed a copy of every block the plug-in gets, it publishes the meter
// values the plug-in keeps to itself, and its output says whether it ran as
// the plug-in did (the same bits, block by block).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/analysis/analysis_timeline.h"

namespace aurelune {
class Chain;
}

namespace aurelune::cli {

class ChainShadow {
public:
    // `settingsFile`: the file the plug-in reads; a missing one leaves the
    // defaults, as it does for the plug-in.
    ChainShadow(int channels, const std::string& settingsFile);
    ~ChainShadow();
    ChainShadow(const ChainShadow&) = delete;
    ChainShadow& operator=(const ChainShadow&) = delete;

    // The block the plug-in is about to get, as it gets it.
    void process(const int16_t* block, int frames);
    // The gains after the last block, in dB against their resting values.
    GainSnapshot gains() const;
    // The plug-in's result for that block; false when it differs from the
    // chain's (the first `frames` frames are compared).
    bool matches(const int16_t* block, int frames) const;

private:
    int channels_;
    std::unique_ptr<Chain> chain_;
    std::vector<int16_t> result_;
    int frames_ = 0;
};

}  // namespace aurelune::cli
