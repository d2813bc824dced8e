#include "engine/sample_meters_sse2.h"

#include <cmath>

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace {

void keep(double& peak, double a) {
    if (a >= peak) peak = a;
}

inline __m128d absolute(__m128d x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }

// Lane 0 of `peaks` holds even values' peak, lane 1 odd ones'.
inline void fold(__m128d peaks, double& peakEven, double& peakOdd) {
    alignas(16) double lane[2];
    _mm_store_pd(lane, peaks);
    keep(peakEven, lane[0]);
    keep(peakOdd, lane[1]);
}

// Two 16-bit values as two doubles (exact).
inline __m128d twoValues(const std::int16_t* input) {
    std::int32_t pair;
    __builtin_memcpy(&pair, input, sizeof pair);
    const __m128i raw = _mm_cvtsi32_si128(pair);
    // Each value into the upper half of a 32-bit word, then shifted down with its sign.
    return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
}

}  // namespace

void meterInputSse2(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                    std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out) {
    const __m128d preVector = _mm_set1_pd(pre);
    std::int32_t p = position;
    double* peak[2] = {&peakEven, &peakOdd};
    int i = 0;
    while (i < count) {
        // As far as the ring goes without wrapping; positions never repeat
        // within such a stretch, so each is read before it is written.
        int stretch = count - i;
        if (stretch > length - p) stretch = length - p;
        // Vectors start on even values, so their lanes keep their channels.
        if ((i & 1) == 0 && stretch >= 2) {
            __m128d peaks = _mm_setzero_pd();
            const int whole = stretch & ~1;
            for (int k = 0; k < whole; k += 2) {
                const __m128d x = twoValues(input + i + k);
                const __m128d delayed = _mm_cvtps_pd(
                    _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ring + p + k))));
                peaks = _mm_max_pd(absolute(delayed), peaks);
                // exact: whole numbers of 16 bits
                _mm_storel_epi64(reinterpret_cast<__m128i*>(ring + p + k), _mm_castps_si128(_mm_cvtpd_ps(x)));
                _mm_storeu_pd(out + i + k, _mm_mul_pd(preVector, x));
            }
            fold(peaks, peakEven, peakOdd);
            i += whole;
            p += whole;
            if (p >= length) p = 0;
            continue;
        }
        const double x = input[i];
        keep(*peak[i & 1], std::fabs(static_cast<double>(ring[p])));
        ring[p] = static_cast<float>(x);
        if (++p >= length) p = 0;
        out[i] = pre * x;
        ++i;
    }
    position = p;
}

void meterOutputSse2(double* s, int count, double post, double& peakEven, double& peakOdd) {
    const __m128d postVector = _mm_set1_pd(post);
    __m128d peaks = _mm_setzero_pd();
    const int whole = count & ~1;
    for (int i = 0; i < whole; i += 2) {
        const __m128d y = _mm_mul_pd(postVector, _mm_loadu_pd(s + i));
        _mm_storeu_pd(s + i, y);
        // max(a, b) gives b when a is a non-number: the peak stays.
        peaks = _mm_max_pd(absolute(y), peaks);
    }
    fold(peaks, peakEven, peakOdd);
    double* peak[2] = {&peakEven, &peakOdd};
    for (int i = whole; i < count; ++i) {
        s[i] = post * s[i];
        keep(*peak[i & 1], std::fabs(s[i]));
    }
}

#endif

}  // namespace aurelune
