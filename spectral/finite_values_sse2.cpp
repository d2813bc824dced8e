#include "spectral/finite_values.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_SSE2_PATH)

// Two values at a time. SSE2 compares 32-bit words only, and every exponent
// bit of a double lies in its upper word: the mask keeps them there and
// clears the lower word, which the comparison then holds against all ones,
// so it never matches; a value is non-finite exactly when its upper word
// matches (exponent all ones).
bool allFiniteSse2(const double* values, int count) {
    const __m128i mask = _mm_set_epi32(0x7ff00000, 0, 0x7ff00000, 0);
    const __m128i nonFiniteBits = _mm_set_epi32(0x7ff00000, -1, 0x7ff00000, -1);
    __m128i nonFinite = _mm_setzero_si128();
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i bits = _mm_and_si128(_mm_castpd_si128(_mm_loadu_pd(values + i)), mask);
        nonFinite = _mm_or_si128(nonFinite, _mm_cmpeq_epi32(bits, nonFiniteBits));
    }
    bool finite = _mm_movemask_epi8(nonFinite) == 0;
    for (; i < count; ++i) finite = finite && values[i] - values[i] == 0.0;
    return finite;
}

#endif

}  // namespace aurelune
