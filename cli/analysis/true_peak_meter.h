#pragma once
// True peak (ITU-R BS.1770-4 Annex 2) of a stream of 16-bit frames, per
// channel, as a linear factor of full scale (1.0 = 0 dBTP).
//
// libebur128 measures the peak. Its own interpolator is short (12 taps per
// phase at 4x): on programme with content up to the top of the band
// (cymbals, noise) it reads a few tenths of a dB low, where a long
// linear-phase interpolator does not. So a stream below 192 kHz is first
// taken to 192 kHz by libsoxr (very high quality, linear phase, the band kept
// to 97 % of the input's Nyquist frequency), the rate from which libebur128
// takes the values as they are; ffmpeg's ebur128 filter measures at 192 kHz
// too. Memory is fixed; finish() flushes the resampler's delay (a few
// milliseconds).

#include <cstdint>
#include <memory>
#include <vector>

namespace aurelune::cli {

class TruePeakMeter {
public:
    // Throws CliError when the libraries cannot be set up. A meter takes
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
    void resample(const void* samples, long long frames);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace aurelune::cli
