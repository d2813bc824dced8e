#pragma once
// The sound processor a run hands its blocks to: the engine's own Chain
// (engine_processor.h), or with --plugin a plug-in library driven as a media
// player drives it (plugin_processor.h). Both are made in two steps, so that
// a mistake costs nothing: open() checks what can be checked at once (the
// library loads, the module exists, the settings file reads) and tells the
// latency; start() begins processing once the input is open.

#include <cstdint>
#include <memory>
#include <optional>

#include "cli/hosting/gain_snapshot.h"
#include "cli/hosting/processor_options.h"

namespace aurelune::cli {

class SoundProcessor {
public:
    virtual ~SoundProcessor() = default;

    // How far the output trails the input, in frames (for mono as for
    // stereo: the chain runs every frame as two values).
    virtual long long latencyFrames() const = 0;

    // Before the first block; `channels` 1 or 2.
    virtual void start(int channels, int sampleRate) = 0;

    // Rewrites `frames` interleaved 16-bit frames in place and returns how
    // many frames of output it handed back (a plug-in may return fewer).
    // Throws CliError when a plug-in returns a count that does not fit.
    virtual int process(std::int16_t* block, int frames) = 0;

    // The gains the window's meters would show after the last block, in dB
    // against their resting values; none when the processor keeps them to
    // itself (a plug-in library does).
    virtual std::optional<GainSnapshot> gains() const = 0;
};

// The engine unless `options` name a plug-in library. Throws CliError.
std::unique_ptr<SoundProcessor> openSoundProcessor(const ProcessorOptions& options);

}  // namespace aurelune::cli
