#include "engine/sample_meters_avx2.h"

#include <cmath>

#include "spectral/vector_paths.h"

namespace aurelune {

namespace {

void keep(double& peak, double a) {
    if (a >= peak) peak = a;
}

}  // namespace

#if defined(AURELUNE_HAVE_AVX2_PATH)

namespace {

AURELUNE_AVX2_INLINE __m256d absolute(__m256d x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }

// Lanes 0 and 2 of `peaks` hold even values' peaks, lanes 1 and 3 odd ones'.
AURELUNE_AVX2_INLINE void fold(__m256d peaks, double& peakEven, double& peakOdd) {
    alignas(32) double lane[4];
    _mm256_store_pd(lane, peaks);
    keep(peakEven, lane[0]);
    keep(peakEven, lane[2]);
    keep(peakOdd, lane[1]);
    keep(peakOdd, lane[3]);
}

}  // namespace

AURELUNE_AVX2 void meterInputAvx2(const std::int16_t* input, int count, float* ring,
                                  std::int32_t& position, std::int32_t length, double pre,
                                  double& peakEven, double& peakOdd, double* out) {
    const __m256d preVector = _mm256_set1_pd(pre);
    std::int32_t p = position;
    double* peak[2] = {&peakEven, &peakOdd};
    int i = 0;
    while (i < count) {
        // As far as the ring goes without wrapping; positions never repeat
        // within such a stretch, so each is read before it is written.
        int stretch = count - i;
        if (stretch > length - p) stretch = length - p;
        // Vectors start on even values, so their lanes keep their channels.
        if ((i & 1) == 0 && stretch >= 4) {
            __m256d peaks = _mm256_setzero_pd();
            const int whole = stretch & ~3;
            for (int k = 0; k < whole; k += 4) {
                const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(input + i + k));
                const __m256d x = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(raw));
                const __m256d delayed = _mm256_cvtps_pd(_mm_loadu_ps(ring + p + k));
                peaks = _mm256_max_pd(absolute(delayed), peaks);
                _mm_storeu_ps(ring + p + k, _mm256_cvtpd_ps(x));  // exact: whole numbers of 16 bits
                _mm256_storeu_pd(out + i + k, _mm256_mul_pd(preVector, x));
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

AURELUNE_AVX2 void meterOutputAvx2(double* s, int count, double post, double& peakEven,
                                   double& peakOdd) {
    const __m256d postVector = _mm256_set1_pd(post);
    __m256d peaks = _mm256_setzero_pd();
    const int whole = count & ~3;
    for (int i = 0; i < whole; i += 4) {
        const __m256d y = _mm256_mul_pd(postVector, _mm256_loadu_pd(s + i));
        _mm256_storeu_pd(s + i, y);
        // max(a, b) gives b when a is a non-number: the peak stays.
        peaks = _mm256_max_pd(absolute(y), peaks);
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
