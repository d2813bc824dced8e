#include "engine/sample_meters_sse2.h"

#include <cmath>
#include <cstdint>

#include "engine/sample_meters.h"
#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace aurelune {
namespace {

struct Sse2Lanes {
    using V = __m128d;
    static constexpr int kLanes = 2;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V fromSamples(const std::int16_t* input) {
        std::int32_t pair;
        __builtin_memcpy(&pair, input, sizeof pair);
        const __m128i raw = _mm_cvtsi32_si128(pair);
        // Each value into the upper half of a 32-bit word, then shifted down with its sign.
        return _mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
    }
    static V fromRing(const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static void toRing(float* p, V v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V splat(double x) { return _mm_set1_pd(x); }
    static V absolute(V x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static void lanes(V v, double* out) { _mm_storeu_pd(out, v); }
};

}  // namespace
}  // namespace aurelune

#include "engine/sample_meters_lanes.h"

namespace aurelune {

void meterInputSse2(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                    std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out) {
    meterInputLanes<Sse2Lanes>(input, count, ring, position, length, pre, peakEven, peakOdd, out);
}

void meterOutputSse2(double* s, int count, double post, double& peakEven, double& peakOdd) {
    meterOutputLanes<Sse2Lanes>(s, count, post, peakEven, peakOdd);
}

}  // namespace aurelune

#endif
