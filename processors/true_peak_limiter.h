#pragma once
// TruePeakLimiter: a gain, then a look-ahead limiter that keeps the
// reconstructed (inter-sample) signal under a ceiling, with one gain for all
// channels of a frame.
//
//   x -> gain -+-> delay (lookaheadFrames) ----------------------(*)-> y
//              |                                                  ^
//              +-> 4x interpolation (48 taps a phase), peak of    |
//                  each stretch between samples, refined between  |
//                  the 4x points, plus its near-Nyquist band ->   |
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
// The interpolator is long (a Kaiser-windowed sinc over 48 samples) because
// on programme with content up to the top of the band (cymbals, full-band
// noise) a short one reads the peaks between samples up to 0.7 dB low; the
// parabola through the 4x points around the largest finds the top between
// them. Content right up to half the rate reconstructs from samples further
// away than 48 taps reach: each stretch's peak takes on the magnitude of its
// near-Nyquist band (32 samples around it under a Kaiser window, alternating
// in sign) times kNyquistWeight, which over-reads such programme rather than
// under-reading it, and leaves band-limited programme as the 4x points read
// it. The limiter aims kHeadroom (0.05 dB) under the ceiling.
//
// Units: values in any scale (the chain's are 16-bit sample units), the
// ceiling in the same scale, the gain a factor, the release in seconds (the
// time constant of the recovery). Latency lookaheadFrames(rate) frames while
// limiting (2 L + 23), 0 while only the gain runs. Where the stretch around a
// frame is quiet enough that no interpolated value can reach the ceiling (its
// largest |value| times the interpolator's largest sum of |taps|), the
// interpolation is skipped, and so is the parabola where the 4x points stay
// under the threshold by more than its 10 %: the result is the same. The
// stretches are interpolated eight in a row at once (a vector lane each), for
// up to 64 frames of a call before their gains run.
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
