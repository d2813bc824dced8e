#include "cli/hosting/loudness_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cli/audio_files/programme_spill.h"
#include "cli/hosting/gain_search.h"
#include "cli/hosting/track_sink.h"
#include "cli/hosting/sound_processor.h"
#include "engine/chain.h"
#include "measurement/integrated_loudness.h"

namespace aurelune::cli {
namespace {

class LoudnessRun : public DeliveryPasses {
public:
    LoudnessRun(const StreamOptions& options, SoundProcessor& processor, Chain& chain,
                TrackSource& source, const std::vector<Track>& tracks, long long latency,
                RunListener& listener, StreamObserver* observer)
        : options_(options), processor_(processor), chain_(chain), source_(source), tracks_(tracks),
          latency_(latency), listener_(listener), observer_(observer) {}

    DeliveredFiles run(int stretchFrames) {
        const int channels = source_.channels();
        const int rate = source_.sampleRate();
        DeliverySettings& delivery = chain_.settings().delivery;
        delivery.limiterEnabled = 0;
        // Given in the tries, not in the chain pass: --true-peak alone keeps
        // the settings file's gain (--loudness set it to 0 and finds its own).
        const double fixedGain = delivery.gain;
        delivery.gain = 0.0;
        // Each frame of results kept with the interpolated peak its
        // completion found (at a gain of 1): the tries only scale them.
        ProgrammeSpill& spill = *(recorded_ = std::make_unique<ProgrammeSpill>(channels + 1));
        measurement::IntegratedLoudness unlimited(channels, rate);
        TruePeakLimiter detector;
        detector.setFormat(rate, channels);
        std::vector<float> peaks;
        detector.recordStretchPeaks(&peaks);
        TruePeakLimiterParameters unity;
        unity.limit = true;
        unity.ceiling = HUGE_VAL;
        // What is written starts `latency_` frames in; the results before the
        // limiter lead that by its look-ahead.
        const long long lookahead = options_.keepDelay ? 0 : TruePeakLimiter::lookaheadFrames(rate);
        const long long resultsFrom = latency_ - lookahead;
        // The inputs' values: 16-bit frames as they are, or a master's own
        // (track_source.h).
        std::vector<double> stretch(static_cast<std::size_t>(stretchFrames) * channels);
        std::vector<double> results(static_cast<std::size_t>(options_.blockFrames) * channels);
        std::vector<double> kept(static_cast<std::size_t>(options_.blockFrames) * (channels + 1));
        std::vector<double> probe;
        long long position = 0;
        bool ended = false;
        while (!ended) {
            const int frames = source_.readValues(stretch.data(), stretchFrames);
            if (frames == 0) break;
            ended = frames < stretchFrames;
            for (int first = 0; first < frames; first += options_.blockFrames) {
                const int count = std::min(options_.blockFrames, frames - first);
                const double* block = stretch.data() + static_cast<std::size_t>(first) * channels;
                const std::size_t n = static_cast<std::size_t>(count) * channels;
                chain_.process(block, results.data(), count, channels);
                if (observer_ != nullptr) observer_->processed(processor_, count);
                probe.assign(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(n));
                peaks.clear();
                detector.process(probe.data(), static_cast<int>(n), unity);
                for (int f = 0; f < count; ++f) {
                    for (int c = 0; c < channels; ++c)
                        kept[static_cast<std::size_t>(f) * (channels + 1) + c] =
                            results[static_cast<std::size_t>(f) * channels + c];
                    kept[static_cast<std::size_t>(f) * (channels + 1) + channels] = peaks[f];
                }
                spill.append(kept.data(), count);
                const long long skip = std::max(0LL, std::min<long long>(count, resultsFrom - position));
                unlimited.add(results.data() + skip * channels, static_cast<int>(count - skip));
                position += count;
            }
            source_.report();
        }

        delivery.limiterEnabled = 1;
        before_ = unlimited.lufs();
        if (!before_ && options_.loudnessLufs)
            listener_.warn(outputsName(tracks_) +
                           ": too short or too quiet to measure its loudness; its level is left as it is");

        DeliveryPromise promise;
        if (before_) promise.targetLufs = options_.loudnessLufs;
        promise.ceilingDbtp = options_.processor.ceilingDbtp;
        DeliveredStream stream;
        stream.outputsName = outputsName(tracks_);
        stream.formatTitle = tracks_.front().format->title;
        stream.lossy = tracks_.front().format->lossy;
        stream.channels = channels;
        stream.sampleRate = rate;
        DeliveredFiles delivered = deliverChecked(*this, promise, fixedGain, stream);
        delivery.gain = delivered.limited.gainDb;
        delivery.ceiling = delivered.limited.ceilingDbtp;
        // The limiter's gains of the output, where the input was.
        if (observer_ != nullptr) {
            for (const auto& [frame, lowest] : bestGains_) {
                if (frame < latency_) continue;
                observer_->limited(frame - latency_, 1024, lowest > 0.0 ? 20.0 * std::log10(lowest) : -120.0);
            }
        }
        return delivered;
    }

    LimitedTry limit(std::optional<double> targetLufs, double gainDb, double ceilingDbtp) override {
        chain_.settings().delivery.ceiling = ceilingDbtp;
        LimitedTry limited;
        limited.ceilingDbtp = ceilingDbtp;
        limited.gainDb = gainDb;
        limited_.reset();
        bestGains_.clear();
        if (targetLufs && before_) {
            // A try again starts where the last one ended, moved by as much
            // as its aim moved.
            std::optional<double> start;
            if (lastAim_) start = lastGain_ + (*targetLufs - *lastAim_);
            limited.gainDb = findGain(*recorded_, *before_, *targetLufs, limited_, start);
            limited.chainLufs = bestReached_;
            lastAim_ = targetLufs;
            lastGain_ = limited.gainDb;
            limited.stoppedByBound = stoppedByBound_;
        }
        if (!limited_) {
            limited_ = std::make_unique<ProgrammeSpill>(source_.channels());
            limited.chainLufs = limitedLoudness(*recorded_, limited.gainDb, limited_.get(), &bestGains_);
        }
        return limited;
    }

    // The output: the limited values, dithered and stored as the chain
    // stores its own; or for a 24-bit or float output, as they are.
    std::vector<std::unique_ptr<AudioOutput>> write() override {
        TrackSink sink(tracks_, options_.output, source_, latency_, listener_, nullptr, true);
        const int channels = source_.channels();
        std::vector<int16_t> out;
        const bool wide = tracks_.front().bits > 16;
        limited_->replay([&](double* v, int frames) {
            if (wide) {
                sink.write(v, frames);
                return;
            }
            const std::size_t n = static_cast<std::size_t>(frames) * channels;
            out.resize(n);
            chain_.store(v, out.data(), static_cast<std::int64_t>(n));
            sink.write(out.data(), frames);
        });
        sink.finish();
        return sink.takeHeld();
    }

private:
    // The integrated loudness of the limited output for `gainDb`; the
    // limited values go to `keep` as well.
    using LimiterGains = std::vector<std::pair<long long, double>>;  // (frame, lowest gain)

    std::optional<double> limitedLoudness(ProgrammeSpill& spill, double gainDb, ProgrammeSpill* keep,
                                          LimiterGains* gains = nullptr) {
        const int channels = source_.channels();
        TruePeakLimiter limiter;
        limiter.setFormat(source_.sampleRate(), channels);
        DeliverySettings trial;
        copyDeliverySettings(chain_.settings().delivery, trial);
        trial.gain = gainDb;
        const TruePeakLimiterParameters p = deliveryParameters(trial);
        measurement::IntegratedLoudness meter(channels, source_.sampleRate());
        long long position = 0;
        std::vector<double> audio;
        std::vector<float> peaks;
        spill.replay([&](double* v, int frames) {
            audio.resize(static_cast<std::size_t>(frames) * channels);
            peaks.resize(static_cast<std::size_t>(frames));
            for (int f = 0; f < frames; ++f) {
                for (int c = 0; c < channels; ++c)
                    audio[static_cast<std::size_t>(f) * channels + c] = v[static_cast<std::size_t>(f) * (channels + 1) + c];
                peaks[static_cast<std::size_t>(f)] = static_cast<float>(v[static_cast<std::size_t>(f) * (channels + 1) + channels]);
            }
            // In pieces of 1024 frames, for the picture's limiter row.
            for (int first = 0; first < frames; first += 1024) {
                const int n = std::min(1024, frames - first);
                limiter.useStretchPeaks(peaks.data() + first);
                limiter.process(audio.data() + static_cast<std::size_t>(first) * channels, n * channels, p);
                if (gains != nullptr) gains->push_back({position + first, limiter.takeLowestGain()});
            }
            keep->append(audio.data(), frames);
            const long long skip = std::max(0LL, std::min<long long>(frames, latency_ - position));
            meter.add(audio.data() + skip * channels, static_cast<int>(frames - skip));
            position += frames;
        });
        return meter.lufs();
    }

    // The gain (dB) for the target (gain_search.h), the best try's limited
    // values in `best`; how far it is from the target, and whether the
    // search stopped where more gain bought too little, are for the check of
    // the file. `startGain`: the first gain to try (a try again after the
    // check, from the gain that came near); none: the difference to the
    // unlimited loudness.
    double findGain(ProgrammeSpill& spill, double unlimitedLufs, double target,
                    std::unique_ptr<ProgrammeSpill>& best, std::optional<double> startGain = std::nullopt) {
        GainSearch search(target, unlimitedLufs, options_.loudnessAtAnyCost, startGain);
        while (!search.done()) {
            auto kept = std::make_unique<ProgrammeSpill>(source_.channels());
            LimiterGains gains;
            const std::optional<double> reached = limitedLoudness(spill, search.nextGain(), kept.get(), &gains);
            if (!reached) break;
            if (search.reached(*reached)) {
                best = std::move(kept);
                bestGains_ = std::move(gains);
            }
        }
        bestReached_ = search.bestLufs();
        stoppedByBound_ = search.stoppedByBound();
        return search.bestGain();
    }

    const StreamOptions& options_;
    SoundProcessor& processor_;
    Chain& chain_;
    TrackSource& source_;
    const std::vector<Track>& tracks_;
    long long latency_;
    RunListener& listener_;
    StreamObserver* observer_;
    std::unique_ptr<ProgrammeSpill> recorded_;  // the chain pass, with each frame's peak
    std::optional<double> before_;              // its loudness, unlimited
    std::unique_ptr<ProgrammeSpill> limited_;   // the last limiting
    LimiterGains bestGains_;  // of the last limiting
    double bestReached_ = 0.0;  // its loudness, from the gain search
    std::optional<double> lastAim_;  // the last search's target and the gain it found
    double lastGain_ = 0.0;
    bool stoppedByBound_ = false;  // short of the target where more gain bought too little
};

}  // namespace

DeliveredFiles runToLoudness(const StreamOptions& options, SoundProcessor& processor, Chain& chain,
                             TrackSource& source, const std::vector<Track>& tracks, long long latency,
                             int stretchFrames, RunListener& listener, StreamObserver* observer) {
    return LoudnessRun(options, processor, chain, source, tracks, latency, listener, observer)
        .run(stretchFrames);
}

}  // namespace aurelune::cli
