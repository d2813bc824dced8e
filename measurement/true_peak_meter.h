#pragma once
// True peak (ITU-R BS.1770-4 Annex 2) of a stream of 16-bit frames, per
// channel, as a linear factor of full scale (1.0 = 0 dBTP).
//
// The stream is taken up to the whole multiple of its rate nearest 192 kHz
// (4 times at 44.1 and 48 kHz, twice at 96 kHz; a rate of 192 kHz or more
// as it is; 32 times at most, for a rate below 6 kHz) by a linear-phase interpolator of 32 taps a phase cut at 97 % of
// the input's Nyquist frequency (peak_interpolator.h: the shape of FFmpeg's
// resampler, through which its ebur128 filter measures at 192 kHz), and the
// peak is the largest magnitude found there. (libebur128's own interpolator
// is short, 12 taps per phase at 4x: on programme with content up to the top
// of the band - cymbals, noise - it reads a few tenths of a dB low.) Memory
// is fixed; finish() takes in the filter's tail.

#include <cstdint>
#include <memory>
#include <vector>

namespace aurelune::measurement {

// The measuring rate over the stream's: 4 at 44.1 and 48 kHz, 1 from
// 192 kHz on, 32 at most (below 6 kHz), so that the cost of a frame is
// bounded whatever the rate.
int oversamplingFactor(int sampleRate);

class TruePeakMeter {
public:
    // Throws std::invalid_argument when `channels` is not 1 or 2. A meter takes
    // either 16-bit frames or, with floatInput, floats (full scale 1.0,
    // values beyond it kept).
    TruePeakMeter(int channels, int sampleRate, bool floatInput = false);
    ~TruePeakMeter();
    TruePeakMeter(const TruePeakMeter&) = delete;
    TruePeakMeter& operator=(const TruePeakMeter&) = delete;

    void add(const int16_t* samples, long long frames);
    void add(const float* samples, long long frames);
    // The end of the stream; add() must not follow.
    void finish();
    // Largest absolute value found so far, in the channel; 0 for silence.
    double peak(int channel) const;

private:
    void measure(const float* samples, std::size_t frames);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace aurelune::measurement
