#include "spectral/finite_values.h"

#include <cstdint>
#include <cstring>

#include "spectral/kernel_table.h"
#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_AVX2_PATH)
// Four values at a time: exponent bits all ones marks an infinity or a non-number.
AURELUNE_AVX2 bool allFiniteAvx2(const double* values, int count) {
    const __m256i exponent = _mm256_set1_epi64x(0x7ff0000000000000LL);
    __m256i nonFinite = _mm256_setzero_si256();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i bits = _mm256_and_si256(_mm256_castpd_si256(_mm256_loadu_pd(values + i)), exponent);
        nonFinite = _mm256_or_si256(nonFinite, _mm256_cmpeq_epi64(bits, exponent));
    }
    bool finite = _mm256_testz_si256(nonFinite, nonFinite) != 0;
    for (; i < count; ++i) finite = finite && values[i] - values[i] == 0.0;
    return finite;
}
#endif

bool allFinitePlain(const double* values, int count) {
    std::uint64_t nonFinite = 0;
    for (int i = 0; i < count; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        const std::uint64_t exponent = (bits >> 52) & 0x7ff;
        nonFinite |= (exponent + 1) >> 11;  // 1 only for 0x7ff
    }
    return nonFinite == 0;
}

bool allFinite(const double* values, int count) { return activeKernels().allFinite(values, count); }

}  // namespace aurelune
