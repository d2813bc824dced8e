#pragma once
// The 4x points of the delivery limiter's stretches (processors/
// true_peak_limiter.h), kStretchLanes stretches in a row at once, one per
// lane: the plain loop and the vector levels (spectral/kernel_table.h). Each
// lane runs the same float operations in the same order, so every level gives
// the plain loop's bits.
//
// A stretch's interpolator is 48 taps a phase taken by pairs mirrored about
// the stretch's middle: for pair k the sum s and difference d of taps[k] and
// taps[47 - k]; the half-way point is sum(half * s), the quarter points
// sum(even * s) +- sum(odd * d), each sum from k = 0 up. Beside them the
// stretch's near-Nyquist band: sum(nyquist[i] * d) over the pairs
// kNyquistFirst + i (the eight samples around the stretch, alternating in
// sign under a Hann window), from i = 0 up: where the programme has content
// near half the rate, the 4x points read the reconstruction low, and this
// says by how much it may. The rough peak: |x| as the sign bit cleared, the
// largest of two as (a > b ? a : b), in the order sample j, quarter, half,
// three quarters, then + |nyquist|.
//
// The long interpolators refine the few stretches whose peak sets the gain:
// the 16 points j + p / 16 (p = 0 ... 15) of the stretch from sample j, each
// from `count` samples around it (at most the 256 samples j - 127 ...
// j + 128), lane p for point p. The products of tap i go to partial sum
// i mod 4 (each partial from i = 0 up); a point is ((sum0 + sum1) + sum2) +
// sum3.

namespace aurelune {

constexpr int kStretchLanes = 8;
constexpr int kStretchTaps = 48;
constexpr int kStretchPairs = kStretchTaps / 2;
constexpr int kStretchCentre = 23;  // index of sample j among a stretch's taps
constexpr int kNyquistPairs = 16;
constexpr int kNyquistFirst = kStretchPairs - kNyquistPairs;

constexpr int kLongPhases = 16;
constexpr int kLongTaps = 256;
constexpr int kLongCentre = 127;  // index of sample j among the long taps
constexpr int kLongPartials = 4;

// Tap i of point p, for samples j - count / 2 + 1 + i.
using LongStretchTaps = float[kLongPhases];

struct StretchCoefficients {
    float even[kStretchPairs];
    float odd[kStretchPairs];
    float half[kStretchPairs];
    float nyquist[kNyquistPairs];
};

// Lane i: the stretch whose taps begin at taps + i.
struct StretchLanePoints {
    float quarter[kStretchLanes];       // a quarter of the way
    float half[kStretchLanes];          // half-way
    float threeQuarter[kStretchLanes];  // three quarters of the way
    float nyquist[kStretchLanes];       // the near-Nyquist band (signed)
    // The largest of |sample j|, |quarter|, |half| and |three quarters|, plus
    // |nyquist|: a stretch whose rough peak stays low needs nothing more.
    float rough[kStretchLanes];
};

// Reads taps[0 ... kStretchLanes + kStretchTaps - 2].
void stretchPointsPlain(const StretchCoefficients& c, const float* taps, StretchLanePoints& out);
void stretchPointsSse2(const StretchCoefficients& c, const float* taps, StretchLanePoints& out);
void stretchPointsAvx2(const StretchCoefficients& c, const float* taps, StretchLanePoints& out);

// Reads taps[0 ... count - 1] and samples[0 ... count - 1] (sample j at
// count / 2 - 1; count a multiple of 4); writes out[0 ... kLongPhases - 1].
void longStretchPointsPlain(const LongStretchTaps* taps, int count, const float* samples, float* out);
void longStretchPointsSse2(const LongStretchTaps* taps, int count, const float* samples, float* out);
void longStretchPointsAvx2(const LongStretchTaps* taps, int count, const float* samples, float* out);

}  // namespace aurelune
