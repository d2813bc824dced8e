#include "processors/band_control_avx2.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_AVX2_PATH)

namespace {

using V = __m256d;
constexpr int kFrames = MultibandCompressor::kFrames;

// Four vectors carry the sixteen gain recurrences. Vector k holds bands
// 2k+1 and 2k+2 of both channels:
//
//   lane:   0             1             2              3
//           band 2k+1 L   band 2k+2 L   band 2k+1 R    band 2k+2 R
//
// so one 128-bit half is one channel, which makes both the gathering of a
// frame's samples and the band-order sums plain in-lane unpacks.
constexpr int kPairs = 4;

// The two channels' limiting steps are one expression,
//   g = (g * scale / |y| + weight * g) / divisor,
// with (scale, weight, divisor) = (T, D, D + 1) on the left and
// (T - 1, D - 1, D) on the right; every constant is the very double the
// per-frame expression rounds to, so hoisting them changes no bit.
struct PairConstants {
    V limit;               // T, both channels
    V scale;               // T (left), T - 1 (right)
    V weight;              // D (left), D - 1 (right)
    V divisor;             // D + 1 (left), D (right)
    V targetTimesAttack;   // G * A
    V keep;                // 1 - A
};

AURELUNE_AVX2 inline V absolute(V x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }

// Lanes (left b, left b + 1, right b, right b + 1) of one per-band value.
AURELUNE_AVX2 inline V pairLanes(const double* left, const double* right, int b) {
    return _mm256_set_pd(right[b + 1], right[b], left[b + 1], left[b]);
}

// Frames j, j + 1 of band b's two channels: (left j, left j+1 | right j, right j+1).
AURELUNE_AVX2 inline V twoFrames(const MultibandCompressor& mb, int b, int j) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&mb.bandLeftOut[b][j])),
                                _mm_loadu_pd(&mb.bandRightOut[b][j]), 1);
}

// The recovery step, g = G * A + (1 - A) * g.
AURELUNE_AVX2 inline V recover(V g, const PairConstants& c) {
    return _mm256_add_pd(c.targetTimesAttack, _mm256_mul_pd(c.keep, g));
}

// The limiting step in the lanes that are over their limit.
AURELUNE_AVX2 inline V limitWhereOver(V g, V y, V over, const PairConstants& c) {
    const V limited = _mm256_div_pd(
        _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(g, c.scale), absolute(y)), _mm256_mul_pd(c.weight, g)),
        c.divisor);
    return _mm256_blendv_pd(g, limited, over);
}

// One frame of all sixteen recurrences: y = x * g, the limiting step where
// |y| > T, then recovery. |y| > T is exactly y < -T || y > T for every T,
// NaN and infinities included.
AURELUNE_AVX2 inline void stepFrame(const V (&x)[kPairs], V (&g)[kPairs], V (&y)[kPairs],
                                    const PairConstants (&c)[kPairs]) {
    V over[kPairs];
    for (int k = 0; k < kPairs; ++k) {
        y[k] = _mm256_mul_pd(x[k], g[k]);
        over[k] = _mm256_cmp_pd(absolute(y[k]), c[k].limit, _CMP_GT_OQ);
    }
    const V anyOver = _mm256_or_pd(_mm256_or_pd(over[0], over[1]), _mm256_or_pd(over[2], over[3]));
    if (__builtin_expect(_mm256_movemask_pd(anyOver) != 0, 0)) {
        for (int k = 0; k < kPairs; ++k) {
            if (_mm256_movemask_pd(over[k]) != 0) g[k] = limitWhereOver(g[k], y[k], over[k], c[k]);
        }
    }
    for (int k = 0; k < kPairs; ++k) g[k] = recover(g[k], c[k]);
}

// Frames j and j + 1 of all sixteen recurrences, each frame with its
// limiting step; returns the pair's sums (left j, left j+1 | right j, right j+1).
// Kept out of line: the loop's gains stay in registers and go through
// memory only on the rare way here.
__attribute__((noinline)) AURELUNE_AVX2 V exactPair(const MultibandCompressor& mb, int j, V (&g)[kPairs],
                                                    const PairConstants (&c)[kPairs]) {
    V x0[kPairs], x1[kPairs];
    for (int k = 0; k < kPairs; ++k) {
        const V lower = twoFrames(mb, 2 * k + 1, j);
        const V upper = twoFrames(mb, 2 * k + 2, j);
        x0[k] = _mm256_unpacklo_pd(lower, upper);
        x1[k] = _mm256_unpackhi_pd(lower, upper);
    }
    V y0[kPairs], y1[kPairs];
    stepFrame(x0, g, y0, c);
    stepFrame(x1, g, y1, c);
    // Band order, starting from 0.
    V sum = _mm256_setzero_pd();
    for (int k = 0; k < kPairs; ++k) {
        sum = _mm256_add_pd(sum, _mm256_unpacklo_pd(y0[k], y1[k]));  // band 2k+1
        sum = _mm256_add_pd(sum, _mm256_unpackhi_pd(y0[k], y1[k]));  // band 2k+2
    }
    return sum;
}

}  // namespace

AURELUNE_AVX2 void controlBandsAvx2(MultibandCompressor& mb) {
    constexpr int kSlots = MultibandCompressor::kBandSlots;
    BandParameters parameters[kSlots];
    mb.readBandParameters(parameters);
    double limit[kSlots], limitLess1[kSlots];
    double decay[kSlots], decayLess1[kSlots], decayPlus1[kSlots];
    double targetTimesAttack[kSlots], keep[kSlots];
    double gainLeft[kSlots], gainRight[kSlots];
    for (int b = 1; b < kSlots; ++b) {
        const BandParameters& p = parameters[b];
        limit[b] = p.limit;
        limitLess1[b] = p.limit - 1;
        decay[b] = p.decay;
        decayLess1[b] = p.decay - 1;
        decayPlus1[b] = p.decay + 1;
        targetTimesAttack[b] = p.target * p.attack;
        keep[b] = 1 - p.attack;
        gainLeft[b] = mb.bandGain[b].left;
        gainRight[b] = mb.bandGain[b].right;
    }

    PairConstants c[kPairs];
    V g[kPairs];
    for (int k = 0; k < kPairs; ++k) {
        const int b = 2 * k + 1;
        c[k].limit = pairLanes(limit, limit, b);
        c[k].scale = pairLanes(limit, limitLess1, b);
        c[k].weight = pairLanes(decay, decayLess1, b);
        c[k].divisor = pairLanes(decayPlus1, decay, b);
        c[k].targetTimesAttack = pairLanes(targetTimesAttack, targetTimesAttack, b);
        c[k].keep = pairLanes(keep, keep, b);
        g[k] = pairLanes(gainLeft, gainRight, b);
    }

    // Each band's limit in all four lanes, for the test of a pair of frames.
    V bandLimit[2 * kPairs];
    for (int b = 1; b < kSlots; ++b) bandLimit[b - 1] = _mm256_set1_pd(limit[b]);

    static_assert(kFrames % 2 == 0, "frames are taken two at a time");
    V before[kPairs];  // the gains at the pair's first frame, for the way round
    for (int j = 0; j < kFrames; j += 2) {
        // Most pairs of frames have no value beyond its limit: then the gain
        // of the second frame is the first's after recovery alone, and each
        // band's (left j, left j+1 | right j, right j+1) times its gains at
        // those frames is its output, summed in band order.
        V sum = _mm256_setzero_pd();
        V over = _mm256_setzero_pd();
        for (int k = 0; k < kPairs; ++k) {
            before[k] = g[k];
            const V next = recover(g[k], c[k]);
            const V lower = _mm256_mul_pd(twoFrames(mb, 2 * k + 1, j), _mm256_unpacklo_pd(g[k], next));
            const V upper = _mm256_mul_pd(twoFrames(mb, 2 * k + 2, j), _mm256_unpackhi_pd(g[k], next));
            g[k] = recover(next, c[k]);
            over = _mm256_or_pd(over, _mm256_cmp_pd(absolute(lower), bandLimit[2 * k], _CMP_GT_OQ));
            over = _mm256_or_pd(over, _mm256_cmp_pd(absolute(upper), bandLimit[2 * k + 1], _CMP_GT_OQ));
            sum = _mm256_add_pd(sum, lower);
            sum = _mm256_add_pd(sum, upper);
        }
        if (__builtin_expect(_mm256_movemask_pd(over) != 0, 0)) {
            // Some value is beyond its limit: the pair again, from its first
            // frame's gains, frame by frame with the limiting step.
            sum = exactPair(mb, j, before, c);
            for (int k = 0; k < kPairs; ++k) g[k] = before[k];
        }
        _mm_storeu_pd(&mb.sumLeft[j], _mm256_castpd256_pd128(sum));
        _mm_storeu_pd(&mb.sumRight[j], _mm256_extractf128_pd(sum, 1));
    }

    for (int k = 0; k < kPairs; ++k) {
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, g[k]);
        mb.bandGain[2 * k + 1].left = lanes[0];
        mb.bandGain[2 * k + 2].left = lanes[1];
        mb.bandGain[2 * k + 1].right = lanes[2];
        mb.bandGain[2 * k + 2].right = lanes[3];
    }
}

#endif

}  // namespace aurelune
