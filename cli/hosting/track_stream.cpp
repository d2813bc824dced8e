#include "cli/hosting/track_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>

#include "cli/analysis/loudness_target.h"
#include "cli/audio_files/audio_input.h"
#include "cli/audio_files/audio_output.h"
#include "cli/analysis/process_analysis.h"
#include "cli/commands/cli_error.h"
#include "cli/hosting/engine_processor.h"
#include "cli/hosting/sound_processor.h"
#include "engine/chain.h"

namespace aurelune::cli {
namespace {

// About a second of audio per read and write.
constexpr int kStretchFrames = 32768;

// The inputs one after the other, then `padding` frames of silence.
class TrackSource {
public:
    TrackSource(const CommandLine& line, const std::vector<Track>& tracks, long long padding,
                RunListener& listener, ProcessAnalysis* analysis)
        : line_(line), tracks_(tracks), padding_(padding), listener_(listener), analysis_(analysis) {
        open(0);
        if (analysis_ != nullptr) analysis_->start(channels_, sampleRate_);
    }

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The first input is read as it arrives (standard input, a pipe).
    bool live() const { return live_; }
    // The silence after the inputs: known once the processor knows the rate.
    void setPadding(long long padding) { padding_ = padding; }

    // Up to `frames` frames; fewer only at the very end. Every input that
    // ends on the way has its length in ends().
    int read(int16_t* buffer, int frames) {
        int filled = 0;
        while (filled < frames && input_) {
            const int got = input_->read(buffer + static_cast<std::size_t>(filled) * channels_,
                                         frames - filled);
            filled += got;
            if (filled == frames) break;
            finishInput();
        }
        if (analysis_ != nullptr) analysis_->input(buffer, filled);
        if (filled < frames && !input_) {
            const int silence = static_cast<int>(std::min<long long>(padding_, frames - filled));
            std::fill_n(buffer + static_cast<std::size_t>(filled) * channels_,
                        static_cast<std::size_t>(silence) * channels_, int16_t{0});
            padding_ -= silence;
            filled += silence;
        }
        return filled;
    }

    // Where each input ended, in frames from the start of the stream; known
    // for every input that has ended.
    const std::vector<long long>& ends() const { return ends_; }
    const AudioTags& tagsOf(std::size_t track) const { return tags_[track]; }

    // Tells the listener how much of the current input has been read.
    void report() {
        if (!input_) return;
        const long long now = input_->framesRead();
        listener_.advance(static_cast<double>(now - reportedFrames_) / sampleRate_);
        reportedFrames_ = now;
    }

private:
    void open(std::size_t index) {
        input_ = std::make_unique<AudioInput>(tracks_[index].input, line_.allowShort);
        const int channels = input_->requireMonoOrStereo("processed");
        if (index == 0) {
            channels_ = channels;
            sampleRate_ = input_->sampleRate();
            live_ = input_->live();
        } else if (channels != channels_ || input_->sampleRate() != sampleRate_) {
            throw CliError(input_->name() + ": does not continue the stream (another rate or layout)");
        }
        tags_.push_back(input_->tags());
        reportedFrames_ = 0;
    }

    void finishInput() {
        if (!input_->warning().empty()) listener_.warn(input_->warning());
        report();
        ends_.push_back(streamFrames_ + input_->framesRead());
        streamFrames_ = ends_.back();
        input_.reset();
        const std::size_t next = ends_.size();
        if (next < tracks_.size()) open(next);
    }

    const CommandLine& line_;
    const std::vector<Track>& tracks_;
    long long padding_;
    RunListener& listener_;
    ProcessAnalysis* analysis_;
    std::unique_ptr<AudioInput> input_;
    int channels_ = 0;
    int sampleRate_ = 0;
    bool live_ = false;
    long long streamFrames_ = 0;    // frames of inputs that have ended
    long long reportedFrames_ = 0;  // of the current input
    std::vector<long long> ends_;
    std::vector<AudioTags> tags_;
};

// The plug-in's output, the first `skip` frames dropped, cut into one file
// per track at the frames where the inputs ended.
class TrackSink {
public:
    TrackSink(const CommandLine& line, const std::vector<Track>& tracks, const TrackSource& source,
              long long skip, RunListener& listener, ProcessAnalysis* analysis)
        : line_(line), tracks_(tracks), source_(source), skip_(skip), listener_(listener),
          analysis_(analysis) {}

    void write(const int16_t* samples, long long frames) {
        const int channels = source_.channels();
        while (frames > 0) {
            if (skip_ > 0) {
                const long long dropped = std::min(skip_, frames);
                skip_ -= dropped;
                samples += dropped * channels;
                frames -= dropped;
                continue;
            }
            if (next_ >= tracks_.size()) return;  // nothing is owed past the last input
            if (!output_) open();
            long long room = frames;
            if (next_ < source_.ends().size()) room = std::min(room, source_.ends()[next_] - written_);
            output_->write(samples, room);
            if (analysis_ != nullptr) analysis_->output(samples, static_cast<int>(room));
            written_ += room;
            samples += room * channels;
            frames -= room;
            closeFinished();
        }
        closeFinished();
    }

    // At the end of the stream: every track not yet closed ends here.
    void finish() {
        closeFinished();
        while (next_ < tracks_.size()) {
            if (!output_) open();
            commit();
        }
    }

private:
    void open() {
        OutputOptions options;
        options.quality = line_.quality;
        options.bitrateKbps = line_.bitrateKbps;
        options.mayReplace = line_.overwrite;
        options.tags = tagsForProcessedOutput(source_.tagsOf(next_));
        output_ = std::make_unique<AudioOutput>(tracks_[next_].output, *tracks_[next_].format,
                                                source_.channels(), source_.sampleRate(), options);
    }

    void commit() {
        output_->commit();
        output_.reset();
        ++next_;
        listener_.trackWritten();
    }

    // Tracks whose input has ended and whose frames are all written; empty
    // inputs get their (empty) output here too.
    void closeFinished() {
        while (next_ < source_.ends().size() && written_ >= source_.ends()[next_]) {
            if (!output_) open();
            commit();
        }
    }

    const CommandLine& line_;
    const std::vector<Track>& tracks_;
    const TrackSource& source_;
    long long skip_;
    RunListener& listener_;
    ProcessAnalysis* analysis_;
    std::size_t next_ = 0;      // the track being written
    long long written_ = 0;     // frames written to all tracks so far
    std::unique_ptr<AudioOutput> output_;
};

// --loudness: the chain's results without the delivery stage kept aside
// and measured; then the gain found that brings the limited output to the
// target (the limiter takes loudness away, so each try is measured after
// it, and the best try's limited values kept); then the output from those,
// dithered and stored by the chain's own store, as its 16-bit path does.
class LoudnessRun {
public:
    LoudnessRun(const CommandLine& line, SoundProcessor& processor, Chain& chain, TrackSource& source,
                TrackSink& sink, long long latency, RunListener& listener, ProcessAnalysis* analysis)
        : line_(line), processor_(processor), chain_(chain), source_(source), sink_(sink),
          latency_(latency), listener_(listener), analysis_(analysis) {}

    // Returns the gain given, dB.
    double run(int stretchFrames) {
        const int channels = source_.channels();
        const int rate = source_.sampleRate();
        DeliverySettings& delivery = chain_.settings().delivery;
        delivery.limiterEnabled = 0;
        // Each frame of results kept with the interpolated peak its
        // completion found (at a gain of 1): the tries only scale them.
        ProgrammeSpill spill(channels + 1);
        IntegratedLoudness unlimited(channels, rate);
        TruePeakLimiter detector;
        detector.setFormat(rate, channels);
        std::vector<float> peaks;
        detector.recordStretchPeaks(&peaks);
        TruePeakLimiterParameters unity;
        unity.limit = true;
        unity.ceiling = HUGE_VAL;
        // What is written starts `latency_` frames in; the results before the
        // limiter lead that by its look-ahead.
        const long long lookahead = line_.keepDelay ? 0 : TruePeakLimiter::lookaheadFrames(rate);
        const long long resultsFrom = latency_ - lookahead;
        std::vector<int16_t> stretch(static_cast<std::size_t>(stretchFrames) * channels);
        std::vector<double> values(static_cast<std::size_t>(line_.blockFrames) * channels);
        std::vector<double> results(values.size());
        std::vector<double> kept(static_cast<std::size_t>(line_.blockFrames) * (channels + 1));
        std::vector<double> probe;
        long long position = 0;
        bool ended = false;
        while (!ended) {
            const int frames = source_.read(stretch.data(), stretchFrames);
            if (frames == 0) break;
            ended = frames < stretchFrames;
            for (int first = 0; first < frames; first += line_.blockFrames) {
                const int count = std::min(line_.blockFrames, frames - first);
                const int16_t* block = stretch.data() + static_cast<std::size_t>(first) * channels;
                const std::size_t n = static_cast<std::size_t>(count) * channels;
                for (std::size_t i = 0; i < n; ++i) values[i] = block[i];
                chain_.process(values.data(), results.data(), count, channels);
                if (analysis_ != nullptr) analysis_->processed(processor_, count);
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
        const std::optional<double> before = unlimited.lufs();
        double gain = 0.0;
        std::unique_ptr<ProgrammeSpill> limited;
        if (!before) {
            listener_.warn("too short or too quiet to measure its loudness; its level is left as it is");
        } else {
            gain = findGain(spill, *before, limited);
        }
        if (!limited) {
            limited = std::make_unique<ProgrammeSpill>(channels);
            limitedLoudness(spill, gain, limited.get(), &bestGains_);
        }
        delivery.gain = gain;
        // The limiter's gains of the output, where the input was.
        if (analysis_ != nullptr) {
            for (const auto& [frame, lowest] : bestGains_) {
                if (frame < latency_) continue;
                analysis_->limited(frame - latency_, 1024, lowest > 0.0 ? 20.0 * std::log10(lowest) : -120.0);
            }
        }

        // The output: the best try's limited values, dithered and stored as
        // the chain stores its own.
        std::vector<int16_t> out;
        limited->replay([&](double* v, int frames) {
            const std::size_t n = static_cast<std::size_t>(frames) * channels;
            out.resize(n);
            chain_.store(v, out.data(), static_cast<std::int64_t>(n));
            sink_.write(out.data(), frames);
        });
        return gain;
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
        IntegratedLoudness meter(channels, source_.sampleRate());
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

    // The gain (dB) for the target: the difference to the unlimited
    // loudness, then corrected by what each try reached (a secant on the
    // last two tries), until within 0.03 LU or six tries.
    double findGain(ProgrammeSpill& spill, double unlimitedLufs, std::unique_ptr<ProgrammeSpill>& best) {
        const double target = line_.loudness;
        auto clampGain = [](double g) { return std::clamp(g, -60.0, 60.0); };
        double gain = clampGain(target - unlimitedLufs);
        double previousGain = 0.0;
        double previousLufs = unlimitedLufs;
        double bestGain = gain;
        double bestError = HUGE_VAL;
        double bestReached = unlimitedLufs;
        for (int attempt = 0; attempt < 6; ++attempt) {
            auto kept = std::make_unique<ProgrammeSpill>(source_.channels());
            LimiterGains gains;
            const std::optional<double> reached = limitedLoudness(spill, gain, kept.get(), &gains);
            if (!reached) break;
            const double error = target - *reached;
            if (std::fabs(error) < bestError) {
                bestError = std::fabs(error);
                bestGain = gain;
                bestReached = *reached;
                best = std::move(kept);
                bestGains_ = std::move(gains);
            }
            if (std::fabs(error) <= 0.03) break;
            const double slope = (*reached - previousLufs) / (gain - previousGain);
            double next = gain + error;
            if (std::isfinite(slope) && slope > 0.05 && slope < 2.0) next = gain + error / slope;
            previousGain = gain;
            previousLufs = *reached;
            gain = clampGain(next);
            if (gain == previousGain) break;
        }
        if (bestError > 0.1) {
            // More gain only makes the limiter hold its gain down: its
            // release caps the loudness of a programme with such peaks.
            char text[200];
            std::snprintf(text, sizeof text,
                          "reaches %.1f LUFS, not %.1f: the limiter cannot make it louder under %.1f dBTP",
                          bestReached, target, line_.truePeak);
            listener_.warn(text);
        }
        return bestGain;
    }

    const CommandLine& line_;
    SoundProcessor& processor_;
    Chain& chain_;
    TrackSource& source_;
    TrackSink& sink_;
    long long latency_;
    RunListener& listener_;
    ProcessAnalysis* analysis_;
    LimiterGains bestGains_;  // of the try whose output is written
};

}  // namespace

std::optional<double> processTracks(const CommandLine& line, const std::vector<Track>& tracks,
                                    RunListener& listener, ProcessAnalysis* analysis) {
    if (tracks.empty()) return std::nullopt;
    // Cheap checks first, so a mistake costs neither a plug-in load nor a
    // temporary file.
    const std::unique_ptr<SoundProcessor> processor = openSoundProcessor(line);
    TrackSource source(line, tracks, 0, listener, analysis);
    requireWritable(*tracks.front().format, source.channels(), source.sampleRate(),
                    tracks.front().output == "-" ? "standard output" : tracks.front().output);
    const int channels = source.channels();
    processor->start(channels, source.sampleRate());
    // Known once the processor knows the rate (the delivery limiter's
    // look-ahead is a time).
    const long long latency = line.keepDelay ? 0 : processor->latencyFrames();
    source.setPadding(latency);

    TrackSink sink(line, tracks, source, latency, listener, analysis);
    // Read a stretch, process it block by block, write it: the file is read
    // and written a stretch of blocks at a time (one system call each way
    // per stretch, not per block); the processor still gets the blocks one
    // by one, every one whole but the last. A live input goes a block at a
    // time, so the output trails it by the chain's latency and one block,
    // no more.
    const int blockFrames = line.blockFrames;
    const int blocksPerStretch = source.live() ? 1 : std::max(1, kStretchFrames / blockFrames);
    const int stretchFrames = blocksPerStretch * blockFrames;
    if (line.hasLoudness) {
        // The usage check leaves --loudness to the engine.
        Chain& chain = static_cast<EngineProcessor&>(*processor).chain();
        const double gain =
            LoudnessRun(line, *processor, chain, source, sink, latency, listener, analysis).run(stretchFrames);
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
            if (analysis != nullptr) analysis->processed(*processor, count);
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
