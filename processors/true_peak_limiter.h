#pragma once
// TruePeakLimiter: a gain, then a look-ahead limiter that keeps the
// reconstructed (inter-sample) signal under a ceiling, with one gain for all
// channels of a frame.
//
//   x -> gain -+-> delay (lookaheadFrames) ----------------------(*)-> y
//              |                                                  ^
//              +-> 4x interpolation (48 taps a phase), peak of    |
//                  each stretch between samples, refined between  |
//                  the 4x points, plus its near-Nyquist band; the |
//                  stretches that may set the gain read again at  |
//                  16x by long interpolators (up to 256 taps) ->  |
//                  gain each frame needs -> minimum over the ramp |
//                  ahead and the hold behind -> release ->        |
//                  two moving averages (the ramp) ----------------+
//
// The gain a frame needs is ceiling / (largest interpolated |value| in the
// stretch from the frame before to the frame after, over all channels), or 1.
// The minimum of that over the next 2 L - 1 frames and the last H frames (the
// hold: half a period of 40 Hz, 12.5 ms), recovering at the release speed, averaged
// twice over L frames, reaches each loud frame's gain before it passes: the
// gain moves along a smooth S-shaped ramp of 2 L - 1 frames (about 2 ms,
// L = the rate / 1000) and never steps, and on a steady bass the minimum spans
// a crest, so the gain stands still instead of following the waveform.
//
// Detection, in two steps. Every stretch first: the 4x points of a
// Kaiser-windowed sinc over 48 samples, a parabola through the largest and
// its neighbours for the top between them, plus the magnitude of the
// stretch's near-Nyquist band (32 samples around it under a Kaiser window,
// alternating in sign) times kNyquistWeight. That reads band-limited
// programme within 0.03 dB of an ideal reconstruction, and full-band
// programme (white noise to half the rate, hi-hats, clipped material), whose
// ideal reconstruction draws on samples far beyond 48 taps, within about
// 0.6 dB. Then the few stretches that may set the gain: those within 1.5 dB
// of the threshold and of the largest peak of the last hold (a stretch
// further under is held down by it more than the first reading can be
// short), where content near half the rate shows. They are read again at 16x
// by four interpolators, the longest a 256-tap Kaiser-windowed sinc that
// agrees with an ideal reconstruction within 0.04 dB on white noise, the
// shortest a meter's 32-tap one (as ffmpeg's resampler for true peak), and
// keep the largest reading: the output meets the ceiling by an ideal
// reconstruction and stays under the meters that read full-band programme
// higher. The limiter aims kHeadroom (0.05 dB) under the ceiling.
//
// Units: values in any scale (the chain's are 16-bit sample units), the
// ceiling in the same scale, the gain a factor, the release in seconds (the
// time constant of the recovery). Latency lookaheadFrames(rate) frames while
// limiting (2 L + 127: the ramp ahead and the long interpolator's reach), 0
// while only the gain runs. Where the stretches around a frame are quiet
// enough that no 4x point can come near the threshold (their largest |value|
// times the interpolator's largest sum of |taps|), the interpolation is
// skipped, and so is the parabola where the 4x points stay under it by more
// than its 10 %: the result is the same. The stretches are interpolated eight
// in a row at once (a vector lane each), for up to 64 frames of a call before
// their gains run; the 16 points of a long interpolator, a lane each.
//
// Below the ceiling the output is exactly gain * input, delayed. A product
// that is not a finite number enters as silence, so every running state stays
// finite. Allocates everything in the constructor (for up to kMaxChannels
// channels at up to kMaxSampleRate); nothing while processing.

#include <cstdint>
#include <memory>
#include <vector>

#include "spectral/kernel_table.h"

namespace aurelune {

struct TruePeakLimiterParameters {
    double gain = 1.0;            // factor applied to every value first
    bool limit = false;           // whether the limiter runs (else the gain alone, no delay)
    double ceiling = 32768.0;     // largest reconstructed |value| let through
    double releaseSeconds = 0.1;  // time constant of the recovery
};

class TruePeakLimiter {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr std::int32_t kMaxSampleRate = 768000;
    // How far under the ceiling the limiter aims, as a factor (0.05 dB).
    static constexpr double kHeadroom = 0.99426007395295670;
    // The weight of a stretch's near-Nyquist band in its peak (found against
    // a 16x, +-256-tap reconstruction on full-band noise, hi-hats and dense
    // programme: tests/core/true_peak_limiter_test.cpp).
    static constexpr double kNyquistWeight = 1.0;

    // Interpolates on `kernels` (spectral/kernel_table.h); every level gives
    // the same bits.
    explicit TruePeakLimiter(const KernelTable& kernels = activeKernels());
    ~TruePeakLimiter();
    TruePeakLimiter(const TruePeakLimiter&) = delete;
    TruePeakLimiter& operator=(const TruePeakLimiter&) = delete;

    // The look-ahead, in frames, at `sampleRate` (rates are taken within
    // 1 ... kMaxSampleRate).
    static std::int32_t lookaheadFrames(std::int32_t sampleRate);

    // The format of what follows; a change empties the limiter (as reset()).
    // More than kMaxChannels channels run as one channel of values.
    void setFormat(std::int32_t sampleRate, int channels);
    std::int32_t sampleRate() const { return sampleRate_; }

    // Back to silence in every delay and a gain of 1.
    void reset();

    // `count` interleaved values in place (frames may begin and end anywhere:
    // the channel of the next value carries over between calls).
    void process(double* values, int count, const TruePeakLimiterParameters& p);

    // A run of tries at different gains over the same programme (process
    // --loudness) needs the interpolation once: with recordStretchPeaks(out)
    // every frame that completes appends to `out` the interpolated peak its
    // completion found (at the call's gain, none skipped as quiet); with
    // useStretchPeaks(peaks) the frames that complete in the next call take
    // theirs from `peaks` (recorded at a gain of 1) times the call's gain
    // instead of interpolating. The results differ from interpolating anew
    // only by the float rounding of the product. Null ends either.
    void recordStretchPeaks(std::vector<float>* out) { recorded_ = out; }
    void useStretchPeaks(const float* peaks) {
        supplied_ = peaks;
        suppliedNext_ = 0;
    }

    // Whether the limiter ran in the last call (and so holds a delay).
    bool limiting() const { return limiting_; }

    // The limiter's gain of the last frame out, a factor (1 = no limiting),
    // and the lowest since the last takeLowestGain().
    double gain() const { return outputGain_; }
    double takeLowestGain();

    struct State;

private:
    void configure();
    void detectChunk(int frames, double threshold, double gain);
    double longPeak(int newest);
    void frameDone(double threshold, double releaseCoefficient, double peak);
    void emptyDelays();

    const KernelTable& kernels_;
    std::unique_ptr<State> state_;
    std::int32_t sampleRate_ = 44100;
    int channels_ = 2;
    bool limiting_ = false;
    double outputGain_ = 1.0;
    double lowestGain_ = 1.0;
    std::vector<float>* recorded_ = nullptr;
    const float* supplied_ = nullptr;
    std::int64_t suppliedNext_ = 0;
};

}  // namespace aurelune
