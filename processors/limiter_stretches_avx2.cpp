#include "processors/limiter_stretches.h"

#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_AVX2_PATH)

// The vector below and the shared loop instantiated with it, for AVX2 (no FMA).
AURELUNE_AVX2_REGION_BEGIN

namespace aurelune {
namespace {

struct Avx2Lanes {
    using V = __m256;
    static constexpr int kLanes = 8;
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V splat(float x) { return _mm256_set1_ps(x); }
    static V zero() { return _mm256_setzero_ps(); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V abs(V a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static V max(V a, V b) { return _mm256_max_ps(a, b); }
};

}  // namespace
}  // namespace aurelune

#include "processors/limiter_stretches_lanes.h"

namespace aurelune {

void stretchPointsAvx2(const StretchCoefficients& c, const float* taps, StretchLanePoints& out) {
    stretchPointsLanes<Avx2Lanes>(c, taps, out);
}

void longStretchPointsAvx2(const LongStretchTaps* taps, int count, const float* samples, float* out) {
    longStretchPointsLanes<Avx2Lanes>(taps, count, samples, out);
}

}  // namespace aurelune

AURELUNE_AVX2_REGION_END

#endif
