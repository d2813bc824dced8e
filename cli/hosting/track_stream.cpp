#include "cli/hosting/track_stream.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "cli/base/cli_error.h"
#include "cli/hosting/engine_processor.h"
#include "cli/hosting/loudness_run.h"
#include "cli/hosting/sound_processor.h"
#include "cli/hosting/track_sink.h"
#include "cli/hosting/track_source.h"

namespace aurelune::cli {
namespace {

// About a second of audio per read and write.
constexpr int kStretchFrames = 32768;

}  // namespace

std::optional<double> processTracks(const StreamOptions& options, const std::vector<Track>& tracks,
                                    RunListener& listener, StreamObserver* observer) {
    if (tracks.empty()) return std::nullopt;
    // Cheap checks first, so a mistake costs neither a plug-in load nor a
    // temporary file.
    const std::unique_ptr<SoundProcessor> processor = openSoundProcessor(options.processor);
    TrackSource source(tracks, options.allowShort, 0, listener, observer);
    requireWritable(*tracks.front().format, source.channels(), source.sampleRate(),
                    tracks.front().output == "-" ? "standard output" : tracks.front().output);
    const int channels = source.channels();
    processor->start(channels, source.sampleRate());
    // Known once the processor knows the rate (the delivery limiter's
    // look-ahead is a time).
    const long long latency = options.keepDelay ? 0 : processor->latencyFrames();
    source.setPadding(latency);

    TrackSink sink(tracks, options.output, source, latency, listener, observer);
    // Read a stretch, process it block by block, write it: the file is read
    // and written a stretch of blocks at a time (one system call each way
    // per stretch, not per block); the processor still gets the blocks one
    // by one, every one whole but the last. A live input goes a block at a
    // time, so the output trails it by the chain's latency and one block,
    // no more.
    const int blockFrames = options.blockFrames;
    const int blocksPerStretch = source.live() ? 1 : std::max(1, kStretchFrames / blockFrames);
    const int stretchFrames = blocksPerStretch * blockFrames;
    if (options.loudnessLufs) {
        // The usage check leaves --loudness to the engine.
        Chain& chain = static_cast<EngineProcessor&>(*processor).chain();
        const double gain = runToLoudness(options, *processor, chain, source, sink, latency,
                                          stretchFrames, listener, observer);
        sink.finish();
        return gain;
    }
    std::vector<int16_t> stretch(static_cast<std::size_t>(stretchFrames) * channels);
    bool ended = false;
    while (!ended) {
        const int frames = source.read(stretch.data(), stretchFrames);
        if (frames == 0) break;
        ended = frames < stretchFrames;
        int kept = 0;  // frames of output so far, packed at the start of the stretch
        for (int first = 0; first < frames; first += blockFrames) {
            const int count = std::min(blockFrames, frames - first);
            int16_t* block = stretch.data() + static_cast<std::size_t>(first) * channels;
            const int out = processor->process(block, count);
            if (observer != nullptr) observer->processed(*processor, count);
            // A plug-in that returns fewer frames than it got has its
            // output moved up behind the output before it.
            if (kept != first) {
                std::copy(block, block + static_cast<std::size_t>(out) * channels,
                          stretch.data() + static_cast<std::size_t>(kept) * channels);
            }
            kept += out;
        }
        sink.write(stretch.data(), kept);
        source.report();
    }
    sink.finish();
    return std::nullopt;
}

}  // namespace aurelune::cli
