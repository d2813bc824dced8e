#pragma once
// Loudness to ITU-R BS.1770-4 / EBU R128 (Tech 3341) of a mono or stereo
// stream, in 100 ms steps: every value goes through the K-weighting filter
// (a high shelf of +4 dB above about 1.7 kHz, then a high-pass at 38 Hz, the
// standard's two biquads, derived for any rate from their analog prototypes
// as libebur128 derives them), its square is summed per channel and step, and
// the windows are made from the step sums:
//
//   momentary    the 4 steps up to the last one (400 ms)
//   short-term   the 30 steps up to the last one (3 s)
//   integrated   the 400 ms blocks every 100 ms, gated at -70 LUFS and then
//                10 LU below the power mean of those above -70
//
// A window the stream has not yet filled counts the missing time as silence.
// Loudness is -0.691 + 10 log10 of the weighted mean square (weight 1 for
// left, right and a mono channel), values at full scale 1.0; -infinity for
// silence. Memory is fixed: the blocks go into a histogram of 0.01 LU steps
// that keeps each step's exact energy sum, so gating costs what a minute's
// does and only a block within 0.01 LU of the relative gate may be counted
// on the wrong side of it.
//
// Rates: the shelf's 1682 Hz must lie below the Nyquist frequency, so the
// meter measures from 3364 Hz up (at every rate from there it agrees with
// ffmpeg's meter, which measures at 48 kHz after resampling). Below, the
// derived shelf is no filter at all (its poles leave the unit circle and the
// energy grows without bound): the constructor refuses such a rate. Values
// that are not finite (NaN, infinity) count as silence, so that one of them
// cannot leave the filters' state broken for the rest of the stream.
//
// The filter's cost is the stream's: one pass, no allocation after
// construction. (libebur128 measured here before; it recomputes the 3 s
// window from the samples at every step, which took most of `analyze`'s time.
// It remains the yardstick of the tests.)

#include <array>
#include <cstdint>
#include <vector>

namespace aurelune::measurement {

// The gating blocks of a stream above the absolute gate, by the meter's
// 0.01 LU bins: only the bins that hold a block, in ascending order, each
// with its count and the exact sum of its blocks' mean squares. Enough to
// gate several streams as one (an album's integrated loudness) without
// keeping their blocks.
struct GatingBlocks {
    std::vector<int> bins;
    std::vector<long long> counts;
    std::vector<double> energies;
};

// The integrated loudness of the streams whose blocks are given, gated as
// one stream (their blocks together); -infinity when none passes the gates.
// Of one stream's blocks, exactly what its meter's integratedLufs() gives.
double integratedLufsOf(const std::vector<const GatingBlocks*>& streams);

class LoudnessMeter {
public:
    // The lowest rate measured, in Hz: twice the shelf's frequency, rounded up.
    static constexpr int kLowestRate = 3364;
    static bool measures(int sampleRate) { return sampleRate >= kLowestRate; }

    // `channels` 1 or 2, `sampleRate` in Hz; throws std::invalid_argument
    // for another channel count or a rate below kLowestRate.
    LoudnessMeter(int channels, int sampleRate);

    // Interleaved frames, all within the current step; values in 16-bit
    // units (full scale 32768) or floats (full scale 1.0).
    void add(const std::int16_t* samples, long long frames);
    void add(const float* samples, long long frames);
    // Closes the current step (stepFrames() frames, sampleRate / 10).
    void endStep();

    long long stepFrames() const { return stepFrames_; }
    // Of the windows up to the last closed step.
    double momentaryLufs() const;
    double shortTermLufs() const;
    // Of every block so far (-infinity while none passes the gates).
    double integratedLufs() const;
    // The blocks so far, for integratedLufsOf().
    GatingBlocks gatingBlocks() const;

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
    };
    template <typename Sample>
    void filter(const Sample* samples, long long frames, double scale);
    double windowLufs(int steps) const;

    int channels_;
    long long stepFrames_;
    Biquad shelf_, highPass_;
    // Transposed direct form II state per channel: two per biquad.
    double state_[2][4] = {};
    double stepSum_ = 0.0;  // weighted squares of the current step
    static constexpr int kRing = 30;
    std::array<double, kRing> ring_{};  // step sums, the newest at ringNext_ - 1
    int ringNext_ = 0;
    long long steps_ = 0;
    // Blocks above the absolute gate by 0.01 LU bins: count and energy sum.
    std::vector<long long> blockCounts_;
    std::vector<double> blockEnergies_;
};

}  // namespace aurelune::measurement
