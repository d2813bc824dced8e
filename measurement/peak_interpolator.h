#pragma once
// The largest magnitude of a stream oversampled by a whole factor F, per
// channel: the interpolator of the true peak (true_peak_meter.h).
//
// Polyphase FIR: F phases of 48 taps, a Kaiser-windowed sinc (beta 9) cut at
// the input's Nyquist frequency, so the phase p value after input n is
// sum_k h[p + kF] x[n - k]. (Cut lower, at 97 %, as FFmpeg's resampler is, a
// filter this short reads a few hundredths of a dB low on cymbals and noise
// at 44.1 kHz.) Values are floats at full
// scale 1.0; the group delay (a few milliseconds) does not matter for a peak.
//
// Only what can raise the peak is computed: for every block of 48 frames the
// interpolated values are bounded by the largest |x| under the filter times
// the largest sum of |h| over a phase, and a block whose bound does not
// exceed the peak so far is passed over. The result is the one computing
// every value gives, exactly; on programme most blocks are passed over.
// Memory is fixed at construction.

#include <cstdint>
#include <vector>

namespace aurelune::measurement {

class PeakInterpolator {
public:
    // `channels` 1 or 2; `factor` 2 or more. `passOver` false computes
    // every value (for the tests: the same result, slower).
    PeakInterpolator(int channels, int factor, bool passOver = true);

    // Interleaved frames, full scale 1.0.
    void add(const float* samples, long long frames);
    // The end: the filter's tail, the input followed by silence.
    void finish();
    // Largest |value| of the oversampled channel so far; 0 for silence.
    float peak(int channel) const { return peak_[channel]; }

    static constexpr int kTaps = 48;      // per phase
    static constexpr int kBlock = kTaps;  // frames per bound check: the filter's history lies in the block before

private:
    void runBlock(const float* window);

    int channels_;
    int factor_;
    bool passOver_;
    std::vector<float> coefficients_;  // [phase][tap], tap k weighing x[n - k]
    float bound_ = 0.0f;               // largest sum of |h| of a phase, a little over
    // The last kTaps - 1 frames before the block, then the block being filled.
    std::vector<float> window_;
    int filled_ = 0;                     // frames of the block so far
    float blockPeak_[2] = {0.0f, 0.0f};  // largest |x| of the frames before the block's own
    float peak_[2] = {0.0f, 0.0f};
    std::vector<float> values_;  // one phase's values of a block
};

}  // namespace aurelune::measurement
