#pragma once
// The two meter loops of the chain's block path over the lanes of a vector,
// written once for every vector level. A peak is the largest absolute value
// seen, so the largest of per-lane largest values is the same number,
// whatever the order; every other value is one conversion or one
// multiplication, as in the plain loops (engine/sample_meters.h), so the
// results are their bits.
//
// Included only by the files of the levels (engine/sample_meters_sse2.cpp,
// engine/sample_meters_avx2.cpp), each of which compiles it for its own
// instruction set; everything here has internal linkage. `Ops` is the
// level's vector of doubles:
//   V, kLanes (even)      the vector and its lane count
//   load, store           kLanes doubles
//   fromSamples           kLanes 16-bit values as doubles
//   fromRing, toRing      kLanes floats of the delay ring as doubles, and back
//   mul, splat, absolute
//   max(a, b)             a > b ? a : b, lane by lane
//   lanes(v, out)         the lanes into out[0 ... kLanes - 1]

#include <cmath>
#include <cstdint>

#include "engine/sample_meters.h"

namespace aurelune {
namespace {

// Even lanes of `peaks` hold even values' peaks, odd lanes odd ones'.
template <class Ops>
void foldPeaks(typename Ops::V peaks, double& peakEven, double& peakOdd) {
    alignas(32) double lane[Ops::kLanes];
    Ops::lanes(peaks, lane);
    for (int q = 0; q < Ops::kLanes; q += 2) {
        if (lane[q] >= peakEven) peakEven = lane[q];
        if (lane[q + 1] >= peakOdd) peakOdd = lane[q + 1];
    }
}

// As meterInputPlain.
template <class Ops>
void meterInputLanes(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                     std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out) {
    using V = typename Ops::V;
    constexpr int kLanes = Ops::kLanes;
    const V preVector = Ops::splat(pre);
    std::int32_t p = position;
    double* peak[2] = {&peakEven, &peakOdd};
    int i = 0;
    while (i < count) {
        // As far as the ring goes without wrapping; positions never repeat
        // within such a stretch, so each is read before it is written.
        int stretch = count - i;
        if (stretch > length - p) stretch = length - p;
        // Vectors start on even values, so their lanes keep their channels.
        if ((i & 1) == 0 && stretch >= kLanes) {
            V peaks = Ops::splat(0.0);
            const int whole = stretch - stretch % kLanes;
            for (int k = 0; k < whole; k += kLanes) {
                const V x = Ops::fromSamples(input + i + k);
                peaks = Ops::max(Ops::absolute(Ops::fromRing(ring + p + k)), peaks);
                Ops::toRing(ring + p + k, x);  // exact: whole numbers of 16 bits
                Ops::store(out + i + k, Ops::mul(preVector, x));
            }
            foldPeaks<Ops>(peaks, peakEven, peakOdd);
            i += whole;
            p += whole;
            if (p >= length) p = 0;
            continue;
        }
        const double x = input[i];
        keepPeak(*peak[i & 1], static_cast<double>(ring[p]));
        ring[p] = static_cast<float>(x);
        if (++p >= length) p = 0;
        out[i] = pre * x;
        ++i;
    }
    position = p;
}

// As meterOutputPlain.
template <class Ops>
void meterOutputLanes(double* s, int count, double post, double& peakEven, double& peakOdd) {
    using V = typename Ops::V;
    const V postVector = Ops::splat(post);
    V peaks = Ops::splat(0.0);
    const int whole = count - count % Ops::kLanes;
    for (int i = 0; i < whole; i += Ops::kLanes) {
        const V y = Ops::mul(postVector, Ops::load(s + i));
        Ops::store(s + i, y);
        // max(a, b) gives b when a is a non-number: the peak stays.
        peaks = Ops::max(Ops::absolute(y), peaks);
    }
    foldPeaks<Ops>(peaks, peakEven, peakOdd);
    double* peak[2] = {&peakEven, &peakOdd};
    for (int i = whole; i < count; ++i) {
        s[i] = post * s[i];
        keepPeak(*peak[i & 1], s[i]);
    }
}

}  // namespace
}  // namespace aurelune
