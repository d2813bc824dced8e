/*
 * Supplies the four-lane vector operations that the shared meter loops are written against, and
 * wraps those loops as ordinary functions. The operations and the include of the loops both sit
 * inside the AVX2 region, so the templates are compiled for that instruction set.
 */
#include "engine/sample_meters_avx2.h"

#include <cmath>
#include <cstdint>

#include "engine/sample_meters.h"
#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_AVX2_PATH)

// The vector below and the shared code instantiated with it, for AVX2 (no FMA).
AURELUNE_AVX2_REGION_BEGIN

namespace aurelune {
namespace {

struct Avx2Lanes {
    using V = __m256d;
    static constexpr int kLanes = 4;
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    // Loads exactly 8 bytes, four samples, so nothing past the vector's own values is read; the
    // sign is extended before the conversion to double.
    static V fromSamples(const std::int16_t* input) {
        const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(input));
        return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(raw));
    }
    static V fromRing(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void toRing(float* p, V v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V splat(double x) { return _mm256_set1_pd(x); }
    // -0.0 has only the sign bit set, and andnot clears that bit in x: -3.5 becomes 3.5.
    static V absolute(V x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
    // The instruction returns b when either operand is a non-number, so the running peak has to be
    // passed second to survive one.
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static void lanes(V v, double* out) { _mm256_storeu_pd(out, v); }
};

}  // namespace
}  // namespace aurelune

#include "engine/sample_meters_lanes.h"

namespace aurelune {

void meterInputAvx2(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                    std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out) {
    meterInputLanes<Avx2Lanes>(input, count, ring, position, length, pre, peakEven, peakOdd, out);
}

void meterOutputAvx2(double* s, int count, double post, double& peakEven, double& peakOdd) {
    meterOutputLanes<Avx2Lanes>(s, count, post, peakEven, peakOdd);
}

}  // namespace aurelune

AURELUNE_AVX2_REGION_END

#endif
