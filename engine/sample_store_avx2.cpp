#include "engine/sample_store_avx2.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_AVX2_PATH)

namespace {

// Four values: dither, clip, silence for a non-number, round, as int32 lanes.
AURELUNE_AVX2_INLINE __m128i storeFour(const double* chained, const int* steps) {
    const __m256d step = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps)));
    __m256d y = _mm256_add_pd(_mm256_loadu_pd(chained), _mm256_mul_pd(step, _mm256_set1_pd(0.01)));
    y = _mm256_sub_pd(y, _mm256_set1_pd(0.5));
    // vmaxpd(a, b) is a > b ? a : b and vminpd(a, b) is a < b ? a : b, lane by
    // lane, so with the limit first these are exactly the plain
    // y < -32768 ? -32768 : y and y > 32767 ? 32767 : y: infinities clip, and
    // a non-number fails both comparisons and passes through.
    y = _mm256_max_pd(_mm256_set1_pd(-32768.0), y);
    y = _mm256_min_pd(_mm256_set1_pd(32767.0), y);
    y = _mm256_and_pd(y, _mm256_cmp_pd(y, y, _CMP_ORD_Q));  // non-number -> +0.0
    y = _mm256_round_pd(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // Whole numbers in the 16-bit range now: the conversion is exact.
    return _mm256_cvttpd_epi32(y);
}

}  // namespace

AURELUNE_AVX2 int storeDitheredAvx2(const double* chained, const int* steps, int count,
                                    std::int16_t* out) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i low = storeFour(chained + i, steps + i);
        const __m128i high = storeFour(chained + i + 4, steps + i + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
    }
    if (i + 4 <= count) {
        const __m128i four = storeFour(chained + i, steps + i);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(four, four));
        i += 4;
    }
    return i;
}

#endif

}  // namespace aurelune
