#include "engine/sample_store_sse2.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace {

// The 32-bit lanes 0 and 1 of a 64-bit-lane mask (all ones or all zeros).
inline __m128i narrow(__m128d mask) {
    return _mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(3, 1, 2, 0));
}

// Two values: dither, clip, silence for a non-number, round; in int32 lanes 0 and 1.
inline __m128i storeTwo(const double* chained, const int* steps) {
    const __m128d step = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(steps)));
    __m128d y = _mm_add_pd(_mm_loadu_pd(chained), _mm_mul_pd(step, _mm_set1_pd(0.01)));
    y = _mm_sub_pd(y, _mm_set1_pd(0.5));
    // maxpd(a, b) is a > b ? a : b and minpd(a, b) is a < b ? a : b, lane by
    // lane, so with the limit first these are exactly the plain
    // y < -32768 ? -32768 : y and y > 32767 ? 32767 : y: infinities clip, and
    // a non-number fails both comparisons and passes through.
    y = _mm_max_pd(_mm_set1_pd(-32768.0), y);
    y = _mm_min_pd(_mm_set1_pd(32767.0), y);
    y = _mm_and_pd(y, _mm_cmpord_pd(y, y));  // non-number -> +0.0
    // i = trunc(y + 0.5), one lower where that lies above y + 0.5 (floor);
    // then one lower where i - y is exactly 0.5 and i is odd (a tie to even).
    const __m128d z = _mm_add_pd(y, _mm_set1_pd(0.5));
    __m128i i = _mm_cvttpd_epi32(z);
    i = _mm_add_epi32(i, narrow(_mm_cmpgt_pd(_mm_cvtepi32_pd(i), z)));  // mask -1 where above
    const __m128i tie = narrow(_mm_cmpeq_pd(_mm_sub_pd(_mm_cvtepi32_pd(i), y), _mm_set1_pd(0.5)));
    return _mm_sub_epi32(i, _mm_and_si128(tie, _mm_and_si128(i, _mm_set1_epi32(1))));
}

}  // namespace

int storeDitheredSse2(const double* chained, const int* steps, int count, std::int16_t* out) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i low = _mm_unpacklo_epi64(storeTwo(chained + i, steps + i),
                                               storeTwo(chained + i + 2, steps + i + 2));
        const __m128i high = _mm_unpacklo_epi64(storeTwo(chained + i + 4, steps + i + 4),
                                                storeTwo(chained + i + 6, steps + i + 6));
        // Whole numbers in the 16-bit range: the saturating pack is exact.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
    }
    for (; i + 2 <= count; i += 2) {
        const __m128i two = storeTwo(chained + i, steps + i);
        const int pair = _mm_cvtsi128_si32(_mm_packs_epi32(two, two));
        __builtin_memcpy(out + i, &pair, sizeof pair);
    }
    return i;
}

#endif

}  // namespace aurelune
