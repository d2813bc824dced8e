#pragma once
// The engine itself, as `process`, `analyze` and `demo` run it: one Chain of
// this process per stream, its settings read by the engine's loader from the
// very file a plug-in's init would read (--settings, else the user's
// tonalith.ini), so it starts exactly as a freshly loaded plug-in does - the
// same parameters, its own dither generator at the start of its sequence -
// and gives a plug-in's bits. Chains share nothing: any number run at once,
// one per thread.
//
// Latency: the chain's, in frames (chain.h: half its delay in values), 4096
// at the defaults; with the delivery limiter on it depends on the rate given
// to start(). The picture's gains are this chain's own meters.

#include <memory>
#include <string>

#include "cli/hosting/sound_processor.h"

namespace aurelune {
class Chain;
}

namespace aurelune::cli {

class EngineProcessor : public SoundProcessor {
public:
    // `settingsFile`: a missing file leaves the defaults, as for a plug-in,
    // unless it `named` (--settings): then, as for a file that is there but
    // cannot be read, CliError says so.
    explicit EngineProcessor(const std::string& settingsFile, bool named = false);
    ~EngineProcessor() override;

    long long latencyFrames() const override;
    void start(int channels, int sampleRate) override;
    int process(std::int16_t* block, int frames) override;
    std::optional<GainSnapshot> gains() const override;

    Chain& chain() { return *chain_; }

private:
    std::unique_ptr<Chain> chain_;
    int channels_ = 2;
};

// The chain's meters as the picture draws them: each band's gain against
// its target gain, the wide-band gain against its maximum volume, in dB.
GainSnapshot gainSnapshotOf(const Chain& chain);

}  // namespace aurelune::cli
