#include "processors/limiter_stretches.h"

#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace aurelune {
namespace {

struct Sse2Lanes {
    using V = __m128;
    static constexpr int kLanes = 4;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V splat(float x) { return _mm_set1_ps(x); }
    static V zero() { return _mm_setzero_ps(); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V abs(V a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static V max(V a, V b) { return _mm_max_ps(a, b); }
};

}  // namespace
}  // namespace aurelune

#include "processors/limiter_stretches_lanes.h"

namespace aurelune {

void stretchPointsSse2(const StretchCoefficients& c, const float* taps, StretchLanePoints& out) {
    stretchPointsLanes<Sse2Lanes>(c, taps, out);
}

void longStretchPointsSse2(const LongStretchTaps* taps, int count, const float* samples, float* out) {
    longStretchPointsLanes<Sse2Lanes>(taps, count, samples, out);
}

}  // namespace aurelune

#endif
