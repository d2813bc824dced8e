#pragma once
// The loop of processors/limiter_stretches.h over the lanes of a vector,
// written once for every level. Included only by the files of the levels,
// each of which compiles it for its own instruction set; everything here has
// internal linkage. `Ops` is the level's vector of floats:
//   V, kLanes        the vector and its lane count (a divisor of kStretchLanes)
//   load, store      kLanes floats
//   splat, zero, add, sub, mul
//   abs (the sign bit cleared), max(a, b) (a > b ? a : b)

#include "processors/limiter_stretches.h"

namespace aurelune {
namespace {

template <class Ops>
void stretchPointsLanes(const StretchCoefficients& c, const float* taps, StretchLanePoints& out) {
    using V = typename Ops::V;
    for (int lane = 0; lane < kStretchLanes; lane += Ops::kLanes) {
        V even = Ops::zero();
        V odd = even;
        V half = even;
        for (int k = 0; k < kStretchPairs; ++k) {
            const V first = Ops::load(taps + lane + k);
            const V last = Ops::load(taps + lane + (kStretchTaps - 1 - k));
            const V sum = Ops::add(first, last);
            const V difference = Ops::sub(first, last);
            even = Ops::add(even, Ops::mul(Ops::splat(c.even[k]), sum));
            odd = Ops::add(odd, Ops::mul(Ops::splat(c.odd[k]), difference));
            half = Ops::add(half, Ops::mul(Ops::splat(c.half[k]), sum));
        }
        V nyquist = Ops::zero();
        for (int i = 0; i < kNyquistPairs; ++i) {
            const int k = kNyquistFirst + i;
            const V difference = Ops::sub(Ops::load(taps + lane + k), Ops::load(taps + lane + (kStretchTaps - 1 - k)));
            nyquist = Ops::add(nyquist, Ops::mul(Ops::splat(c.nyquist[i]), difference));
        }
        const V quarter = Ops::add(even, odd);
        const V threeQuarter = Ops::sub(even, odd);
        Ops::store(out.nyquist + lane, nyquist);
        Ops::store(out.quarter + lane, quarter);
        Ops::store(out.half + lane, half);
        Ops::store(out.threeQuarter + lane, threeQuarter);
        V rough = Ops::abs(Ops::load(taps + lane + kStretchCentre));
        rough = Ops::max(Ops::abs(quarter), rough);
        rough = Ops::max(Ops::abs(half), rough);
        rough = Ops::max(Ops::abs(threeQuarter), rough);
        Ops::store(out.rough + lane, Ops::add(rough, Ops::abs(nyquist)));
    }
}

template <class Ops>
void longStretchPointsLanes(const LongStretchTaps* taps, int count, const float* samples, float* out) {
    using V = typename Ops::V;
    constexpr int kVectors = kLongPhases / Ops::kLanes;
    V partial[kLongPartials][kVectors];
    for (auto& row : partial)
        for (V& v : row) v = Ops::zero();
    for (int i = 0; i < count; i += kLongPartials) {
        for (int r = 0; r < kLongPartials; ++r) {
            const V x = Ops::splat(samples[i + r]);
            for (int v = 0; v < kVectors; ++v)
                partial[r][v] = Ops::add(partial[r][v], Ops::mul(Ops::load(&taps[i + r][v * Ops::kLanes]), x));
        }
    }
    for (int v = 0; v < kVectors; ++v) {
        const V sum = Ops::add(Ops::add(Ops::add(partial[0][v], partial[1][v]), partial[2][v]), partial[3][v]);
        Ops::store(out + v * Ops::kLanes, sum);
    }
}

}  // namespace
}  // namespace aurelune
