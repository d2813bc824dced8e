#include "cli/hosting/track_stream.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "cli/audio_files/audio_input.h"
#include "cli/audio_files/audio_output.h"
#include "cli/analysis/process_analysis.h"
#include "cli/commands/cli_error.h"
#include "cli/hosting/sound_processor.h"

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
              long long skip, ProcessAnalysis* analysis)
        : line_(line), tracks_(tracks), source_(source), skip_(skip), analysis_(analysis) {}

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
    ProcessAnalysis* analysis_;
    std::size_t next_ = 0;      // the track being written
    long long written_ = 0;     // frames written to all tracks so far
    std::unique_ptr<AudioOutput> output_;
};

}  // namespace

void processTracks(const CommandLine& line, const std::vector<Track>& tracks,
                   RunListener& listener, ProcessAnalysis* analysis) {
    if (tracks.empty()) return;
    // Cheap checks first, so a mistake costs neither a plug-in load nor a
    // temporary file.
    const std::unique_ptr<SoundProcessor> processor = openSoundProcessor(line);
    const long long latency = line.keepDelay ? 0 : processor->latencyFrames();
    TrackSource source(line, tracks, latency, listener, analysis);
    requireWritable(*tracks.front().format, source.channels(), source.sampleRate(),
                    tracks.front().output == "-" ? "standard output" : tracks.front().output);

    TrackSink sink(line, tracks, source, latency, analysis);
    // Read a stretch, process it block by block, write it: the file is read
    // and written a stretch of blocks at a time (one system call each way
    // per stretch, not per block); the processor still gets the blocks one
    // by one, every one whole but the last. A live input goes a block at a
    // time, so the output trails it by the chain's latency and one block,
    // no more.
    const int channels = source.channels();
    const int blockFrames = line.blockFrames;
    const int blocksPerStretch = source.live() ? 1 : std::max(1, kStretchFrames / blockFrames);
    const int stretchFrames = blocksPerStretch * blockFrames;
    std::vector<int16_t> stretch(static_cast<std::size_t>(stretchFrames) * channels);
    processor->start(channels, source.sampleRate());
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
}

}  // namespace aurelune::cli
