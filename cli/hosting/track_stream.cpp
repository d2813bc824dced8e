#include "cli/hosting/track_stream.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/audio_files/audio_input.h"
#include "cli/base/cli_error.h"
#include "cli/hosting/delivery_tries.h"
#include "cli/hosting/engine_processor.h"
#include "cli/hosting/loudness_run.h"
#include "cli/hosting/sound_processor.h"
#include "cli/hosting/track_sink.h"
#include "cli/hosting/track_source.h"
#include "engine/chain.h"
#include "measurement/loudness_meter.h"

namespace aurelune::cli {
namespace {

// About a second of audio per read and write.
constexpr int kStretchFrames = 32768;

// The outputs the chain made in line (the delivery limiter in the chain),
// checked once: no recorded pass to try again from.
class WrittenInLine : public DeliveryPasses {
public:
    WrittenInLine(double gainDb, double ceilingDbtp, std::vector<std::unique_ptr<AudioOutput>> outputs)
        : gainDb_(gainDb), ceilingDbtp_(ceilingDbtp), outputs_(std::move(outputs)) {}
    LimitedTry limit(std::optional<double>, double, double) override {
        LimitedTry limited;
        limited.gainDb = gainDb_;
        limited.ceilingDbtp = ceilingDbtp_;
        return limited;
    }
    std::vector<std::unique_ptr<AudioOutput>> write() override { return std::move(outputs_); }

private:
    double gainDb_;
    double ceilingDbtp_;
    std::vector<std::unique_ptr<AudioOutput>> outputs_;
};

DeliveredStream streamOf(const std::vector<Track>& tracks, const TrackSource& source) {
    DeliveredStream stream;
    stream.outputsName = outputsName(tracks);
    stream.formatTitle = tracks.front().format->title;
    stream.lossy = tracks.front().format->lossy;
    stream.channels = source.channels();
    stream.sampleRate = source.sampleRate();
    return stream;
}

DeliveryFigures figuresOf(const DeliveredFiles& delivered, const DeliveryPromise& promise) {
    DeliveryFigures figures;
    figures.promise = promise;
    figures.file = delivered.figures;
    figures.targetMet = delivered.targetMet;
    figures.ceilingMet = delivered.ceilingMet;
    figures.tries = delivered.tries;
    figures.limiterCeilingDbtp = delivered.limited.ceilingDbtp;
    return figures;
}

// The observer's output side: the files as written, decoded back, at the
// stream's rate (an Opus file at 48 kHz from a 44.1 kHz stream taken back
// to it by libswresample).
void showWrittenFiles(const std::vector<std::unique_ptr<AudioOutput>>& outputs, int sampleRate,
                      StreamObserver& observer) {
    std::vector<int16_t> block;
    std::vector<int16_t> converted;
    for (const std::unique_ptr<AudioOutput>& output : outputs) {
        AudioInput input(output->completePath());
        const int channels = input.channels();
        block.resize(static_cast<std::size_t>(8192) * channels);
        SwrContext* back = nullptr;
        if (input.sampleRate() != sampleRate) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, channels);
            const int made = swr_alloc_set_opts2(&back, &layout, AV_SAMPLE_FMT_S16, sampleRate, &layout,
                                                 AV_SAMPLE_FMT_S16, input.sampleRate(), 0, nullptr);
            av_channel_layout_uninit(&layout);
            if (made < 0 || swr_init(back) < 0) {
                swr_free(&back);
                throw CliError("cannot measure " + output->completePath() + " at the stream's rate");
            }
        }
        const auto show = [&](const int16_t* frames, int count) {
            if (back == nullptr) {
                observer.output(frames, count);
                return;
            }
            const int room = swr_get_out_samples(back, count);
            converted.resize(static_cast<std::size_t>(std::max(room, 1)) * channels);
            auto* out = reinterpret_cast<uint8_t*>(converted.data());
            const auto* in = reinterpret_cast<const uint8_t*>(frames);
            const int made = swr_convert(back, &out, room, frames != nullptr ? &in : nullptr, count);
            if (made > 0) observer.output(converted.data(), made);
        };
        for (int got; (got = input.read(block.data(), 8192)) > 0;) show(block.data(), got);
        if (back != nullptr) show(nullptr, 0);
        swr_free(&back);
    }
}

// Settings the player takes as they are can silence everything (a pre
// amplifier of 1e308 makes every value infinite, which the chain's guards
// turn to silence): the output is kept as the player would play it, and
// the run says so rather than end as if all were well.
void warnIfSilenced(const SoundProcessor& processor, const TrackSource& source, const TrackSink& sink,
                    const std::vector<Track>& tracks, RunListener& listener) {
    // A plug-in library (--plugin) is its own: what it makes of the settings is not ours to judge.
    if (dynamic_cast<const EngineProcessor*>(&processor) == nullptr) return;
    if (!source.heardSound() || sink.wroteSound()) return;
    const std::string output = tracks.front().output == "-" ? "standard output" : tracks.front().output;
    listener.warn(output + ": every value is 0, though the input is not silent: the settings silence the "
                  "output (a value far outside the window's range? 'aurelune settings' lists them)");
}

}  // namespace

StreamResult::StreamResult() = default;
StreamResult::~StreamResult() = default;
StreamResult::StreamResult(StreamResult&&) noexcept = default;
StreamResult& StreamResult::operator=(StreamResult&&) noexcept = default;

std::string StreamResult::readablePath(std::size_t index) const {
    if (index < held_.size()) return held_[index]->completePath();
    return destinations_[index];
}

void StreamResult::commit(RunListener& listener) {
    for (const std::unique_ptr<AudioOutput>& output : held_) {
        output->commit();
        listener.trackWritten();
    }
    held_.clear();
}

StreamResult processTracks(const StreamOptions& given, const std::vector<Track>& tracks,
                           RunListener& listener, StreamObserver* observer) {
    StreamResult result;
    for (const Track& track : tracks) result.destinations_.push_back(track.output);
    if (tracks.empty()) return result;
    // Cheap checks first, so a mistake costs neither a plug-in load nor a
    // temporary file.
    const std::unique_ptr<SoundProcessor> processor = openSoundProcessor(given.processor);
    // 24-bit and float outputs take the chain's values before its 16-bit
    // store, from the inputs' own values (the engine only: the usage check).
    const bool wide = tracks.front().bits > 16 && given.processor.pluginPath.empty();
    TrackSource source(tracks, given.allowShort, 0, listener, observer, wide);
    requireWritable(*tracks.front().format, source.channels(), source.sampleRate(),
                    tracks.front().output == "-" ? "standard output" : tracks.front().output);
    if (given.loudnessLufs && !measurement::LoudnessMeter::measures(source.sampleRate()))
        throw CliError((tracks.front().input == "-" ? std::string("standard input") : tracks.front().input) +
                       ": loudness is not measurable at " +
                       std::to_string(source.sampleRate()) + " Hz (the weighting filter needs " +
                       std::to_string(measurement::LoudnessMeter::kLowestRate) +
                       " Hz or more), so --loudness cannot be met");
    const int channels = source.channels();
    processor->start(channels, source.sampleRate());
    // Known once the processor knows the rate (the delivery limiter's
    // look-ahead is a time).
    const long long latency = given.keepDelay ? 0 : processor->latencyFrames();
    source.setPadding(latency);

    // A delivery is checked on its files as written, and tried again from
    // a recording of the chain's pass where the encoder broke it: always
    // for a loudness target, which reads the whole input first anyway; for
    // the ceiling alone where the format is lossy. A live input with the
    // ceiling alone streams as it comes, unchecked.
    const bool delivery = given.processor.limit && given.processor.pluginPath.empty();
    const bool recorded = delivery && (given.loudnessLufs || (tracks.front().format->lossy && !source.live()));
    const bool checked = recorded || (delivery && !source.live());
    StreamOptions options = given;
    if (checked) options.output.wholeBeforeSent = true;

    // Read a stretch, process it block by block, write it: the file is read
    // and written a stretch of blocks at a time (one system call each way
    // per stretch, not per block); the processor still gets the blocks one
    // by one, every one whole but the last. A live input goes a block at a
    // time, so the output trails it by the chain's latency and one block,
    // no more.
    const int blockFrames = options.blockFrames;
    const int blocksPerStretch = source.live() ? 1 : std::max(1, kStretchFrames / blockFrames);
    const int stretchFrames = blocksPerStretch * blockFrames;
    if (recorded) {
        // The usage check leaves --loudness and --true-peak to the engine.
        Chain& chain = static_cast<EngineProcessor&>(*processor).chain();
        DeliveredFiles delivered = runToLoudness(options, *processor, chain, source, tracks, latency,
                                                 stretchFrames, listener, observer);
        DeliveryPromise promise;
        promise.targetLufs = options.loudnessLufs;
        promise.ceilingDbtp = options.processor.ceilingDbtp;
        if (options.loudnessLufs) result.gainDb = delivered.limited.gainDb;
        result.delivery = figuresOf(delivered, promise);
        result.held_ = std::move(delivered.outputs);
        if (observer != nullptr) showWrittenFiles(result.held_, source.sampleRate(), *observer);
    } else if (wide) {
        TrackSink sink(tracks, options.output, source, latency, listener, observer,
                       options.holdOutputs || checked);
        Chain& chain = static_cast<EngineProcessor&>(*processor).chain();
        std::vector<double> values(static_cast<std::size_t>(stretchFrames) * channels);
        std::vector<double> results(values.size());
        for (bool ended = false; !ended;) {
            const int frames = source.readValues(values.data(), stretchFrames);
            if (frames == 0) break;
            ended = frames < stretchFrames;
            for (int first = 0; first < frames; first += blockFrames) {
                const int count = std::min(blockFrames, frames - first);
                const std::size_t at = static_cast<std::size_t>(first) * channels;
                chain.process(values.data() + at, results.data() + at, count, channels);
                if (observer != nullptr) observer->processed(*processor, count);
            }
            sink.write(results.data(), frames);
            source.report();
        }
        sink.finish();
        warnIfSilenced(*processor, source, sink, tracks, listener);
        result.held_ = sink.takeHeld();
    } else {
        TrackSink sink(tracks, options.output, source, latency, listener, observer,
                       options.holdOutputs || checked);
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
        warnIfSilenced(*processor, source, sink, tracks, listener);
        result.held_ = sink.takeHeld();
    }
    if (!recorded && checked) {
        // The file as the chain made it, its limiter in line: checked once,
        // for the ceiling.
        const DeliverySettings& settings =
            static_cast<EngineProcessor&>(*processor).chain().settings().delivery;
        DeliveryPromise promise;
        promise.ceilingDbtp = options.processor.ceilingDbtp;
        WrittenInLine written(settings.gain, settings.ceiling, std::move(result.held_));
        DeliveredFiles delivered =
            deliverChecked(written, promise, settings.gain, streamOf(tracks, source), 1);
        result.delivery = figuresOf(delivered, promise);
        result.held_ = std::move(delivered.outputs);
    }
    if (!options.holdOutputs) result.commit(listener);
    return result;
}

}  // namespace aurelune::cli
