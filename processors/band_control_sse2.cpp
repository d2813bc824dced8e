#include "processors/band_control_sse2.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace {

using V = __m128d;
constexpr int kFrames = MultibandCompressor::kFrames;
constexpr int kBands = MultibandCompressor::kBandSlots - 1;  // bands 1 ... 8

// Lane 0 is the left channel, lane 1 the right. The two channels' limiting
// steps are one expression,
//   g = (g * scale / |y| + weight * g) / divisor,
// with (scale, weight, divisor) = (T, D, D + 1) on the left and
// (T - 1, D - 1, D) on the right; every constant is the very double the
// per-frame expression rounds to, so hoisting them changes no bit.
struct BandConstants {
    V limit;              // T, both channels
    V scale;              // T (left), T - 1 (right)
    V weight;             // D (left), D - 1 (right)
    V divisor;            // D + 1 (left), D (right)
    V targetTimesAttack;  // G * A
    V keep;               // 1 - A
};

inline V absolute(V x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
inline V lanes(double left, double right) { return _mm_set_pd(right, left); }

// |y| > T is exactly y < -T || y > T for every T, non-numbers and
// infinities included.
inline V overLimit(V y, const BandConstants& c) { return _mm_cmpgt_pd(absolute(y), c.limit); }

// The limiting step in the lanes that are over their limit.
inline V limitWhereOver(V g, V y, V over, const BandConstants& c) {
    const V limited = _mm_div_pd(
        _mm_add_pd(_mm_div_pd(_mm_mul_pd(g, c.scale), absolute(y)), _mm_mul_pd(c.weight, g)), c.divisor);
    return _mm_or_pd(_mm_and_pd(over, limited), _mm_andnot_pd(over, g));
}

// The recovery step, g = G * A + (1 - A) * g.
inline V recover(V g, const BandConstants& c) {
    return _mm_add_pd(c.targetTimesAttack, _mm_mul_pd(c.keep, g));
}

}  // namespace

void controlBandsSse2(MultibandCompressor& mb) {
    BandParameters parameters[MultibandCompressor::kBandSlots];
    mb.readBandParameters(parameters);
    BandConstants c[kBands];
    V g[kBands];
    for (int k = 0; k < kBands; ++k) {
        const BandParameters& p = parameters[k + 1];
        c[k].limit = _mm_set1_pd(p.limit);
        c[k].scale = lanes(p.limit, p.limit - 1);
        c[k].weight = lanes(p.decay, p.decay - 1);
        c[k].divisor = lanes(p.decay + 1, p.decay);
        c[k].targetTimesAttack = _mm_set1_pd(p.target * p.attack);
        c[k].keep = _mm_set1_pd(1 - p.attack);
        g[k] = lanes(mb.bandGain[k + 1].left, mb.bandGain[k + 1].right);
    }

    for (int j = 0; j < kFrames; ++j) {
        V y[kBands];
        V over[kBands];
        V anyOver = _mm_setzero_pd();
        for (int k = 0; k < kBands; ++k) {
            const V x = _mm_loadh_pd(_mm_load_sd(&mb.bandLeftOut[k + 1][j]), &mb.bandRightOut[k + 1][j]);
            y[k] = _mm_mul_pd(x, g[k]);
            over[k] = overLimit(y[k], c[k]);
            anyOver = _mm_or_pd(anyOver, over[k]);
        }
        if (__builtin_expect(_mm_movemask_pd(anyOver) != 0, 0)) {
            for (int k = 0; k < kBands; ++k) {
                if (_mm_movemask_pd(over[k]) != 0) g[k] = limitWhereOver(g[k], y[k], over[k], c[k]);
            }
        }
        // Band order, starting from 0.
        V sum = _mm_setzero_pd();
        for (int k = 0; k < kBands; ++k) {
            g[k] = recover(g[k], c[k]);
            sum = _mm_add_pd(sum, y[k]);
        }
        _mm_store_sd(&mb.sumLeft[j], sum);
        _mm_storeh_pd(&mb.sumRight[j], sum);
    }

    for (int k = 0; k < kBands; ++k) {
        _mm_store_sd(&mb.bandGain[k + 1].left, g[k]);
        _mm_storeh_pd(&mb.bandGain[k + 1].right, g[k]);
    }
}

#endif

}  // namespace aurelune
