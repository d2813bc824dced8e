#pragma once
// The inputs of a stream one after the other, then a number of frames of
// silence (the chain's tail): 16-bit frames as the processor takes them,
// with where each input ended and the tags it carried.

#include <cstdint>
#include <memory>
#include <vector>

#include "cli/audio_files/audio_input.h"
#include "cli/base/run_listener.h"
#include "cli/hosting/stream_observer.h"
#include "cli/hosting/track.h"

namespace aurelune::cli {

class TrackSource {
public:
    // Opens the first input; throws CliError. `allowShort`: an input that
    // ends early or is damaged gives what it held, with a warning.
    TrackSource(const std::vector<Track>& tracks, bool allowShort, long long padding,
                RunListener& listener, StreamObserver* observer, bool wide = false);

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The first input is read as it arrives (standard input, a pipe).
    bool live() const { return live_; }
    // The silence after the inputs: known once the processor knows the rate.
    void setPadding(long long padding) { padding_ = padding; }

    // Up to `frames` frames; fewer only at the very end. Every input that
    // ends on the way has its length in ends().
    int read(int16_t* buffer, int frames);
    // The same as values in 16-bit sample units: the 16-bit frames as they
    // are or, with `wide` given at construction, the inputs' own values
    // (24-bit and float masters) times 32768, nothing rounded or clipped.
    int readValues(double* values, int frames);

    // Where each input ended, in frames from the start of the stream; known
    // for every input that has ended.
    const std::vector<long long>& ends() const { return ends_; }
    const AudioTags& tagsOf(std::size_t track) const { return tags_[track]; }

    // True once a value other than 0 has been read from the inputs.
    bool heardSound() const { return heardSound_; }

    // Tells the listener how much of the current input has been read.
    void report();

private:
    template <typename Sample>
    int readInto(Sample* buffer, int frames);
    void open(std::size_t index);
    void finishInput();

    const std::vector<Track>& tracks_;
    bool allowShort_;
    long long padding_;
    RunListener& listener_;
    StreamObserver* observer_;
    std::unique_ptr<AudioInput> input_;
    int channels_ = 0;
    int sampleRate_ = 0;
    bool live_ = false;
    bool heardSound_ = false;
    long long streamFrames_ = 0;    // frames of inputs that have ended
    long long reportedFrames_ = 0;  // of the current input
    std::vector<long long> ends_;
    std::vector<AudioTags> tags_;
    bool wide_;
    std::vector<int16_t> narrow_;  // 16-bit frames read for readValues, or wide ones rounded for the observer
    std::vector<float> floats_;
};

}  // namespace aurelune::cli
