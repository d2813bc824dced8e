#pragma once
// Feeds audio through a module's modifySamples on a thread of its own, the
// way a player's playback thread does, with guard zones around every block
// to prove that nothing is written outside it.

#include <cstdint>
#include <vector>

#include "host/plugin_api.h"

namespace aurelune::win32test {

struct AudioRunResult {
    bool finished = false;         // the thread came back in time
    bool countsReturned = true;    // every call returned its frame count
    bool guardsIntact = true;      // nothing written next to a block
    std::vector<std::int16_t> output;
};

// Runs `input` (interleaved, `channels` per frame) through `module` in
// blocks of `blockFrames` frames on a new thread; waits up to `milliseconds`.
AudioRunResult runOnPlaybackThread(PluginModule* module, const std::vector<std::int16_t>& input,
                                   int channels, int blockFrames, unsigned milliseconds);

}  // namespace aurelune::win32test
