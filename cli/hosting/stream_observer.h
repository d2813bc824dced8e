#pragma once
// What watches a stream go through the sound processor (a report, a
// picture): it sees the inputs as read, the outputs as written and the
// processor after every block, in the order they happen, on the thread that
// runs the stream. The silence after the inputs and the frames dropped for
// the delay are in neither side.

#include <cstdint>

namespace aurelune::cli {

class SoundProcessor;

class StreamObserver {
public:
    virtual ~StreamObserver() = default;
    // Once the first input is open, before any block.
    virtual void start(int channels, int sampleRate) = 0;
    // Interleaved 16-bit frames of the inputs, and of the outputs with the
    // processor's delay taken out.
    virtual void input(const std::int16_t* samples, int frames) = 0;
    virtual void output(const std::int16_t* samples, int frames) = 0;
    // After every block of `frames` input frames the processor rewrote.
    virtual void processed(const SoundProcessor& processor, int frames) = 0;
    // The delivery limiter's lowest gain (dB) over `frames` frames from frame
    // `first` of the input (process --loudness limits after the chain ran).
    virtual void limited(long long first, int frames, double gainDb) = 0;
};

}  // namespace aurelune::cli
