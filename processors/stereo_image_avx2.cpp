/*
 * Defines four-lane AVX2 arithmetic and instantiates the shared stereo image transform with it.
 * The lanes header is included inside the AVX2 region so that its template is compiled for those
 * instructions, while the headers above stay outside. Without AURELUNE_HAVE_AVX2_PATH nothing is
 * defined here.
 */
#include "processors/stereo_image_avx2.h"

#include <cmath>

#include "processors/stereo_image_processor.h"
#include "spectral/fft.h"
#include "spectral/finite_values.h"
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
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V sqrt(V x) { return _mm256_sqrt_pd(x); }
    static V splat(double x) { return _mm256_set1_pd(x); }
    // -0.0 has only the sign bit set, so clearing that bit turns -3.0 into 3.0 and leaves 3.0 as
    // it is.
    static V absolute(V x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
    // Ordered comparison: a NaN on either side gives an all-zero mask, just as the scalar >= gives
    // false.
    static V atLeast(V x, V y) { return _mm256_cmp_pd(x, y, _CMP_GE_OQ); }
    static V greater(V x, V y) { return _mm256_cmp_pd(x, y, _CMP_GT_OQ); }
    static V less(V x, V y) { return _mm256_cmp_pd(x, y, _CMP_LT_OQ); }
    // blendv takes its second operand where the mask's sign bit is set, hence whenFalse goes
    // first.
    static V select(V mask, V whenTrue, V whenFalse) { return _mm256_blendv_pd(whenFalse, whenTrue, mask); }
    static bool any(V mask) { return _mm256_movemask_pd(mask) != 0; }
    static bool allFinite(const double* values, int count) { return allFiniteAvx2(values, count); }
};

}  // namespace
}  // namespace aurelune

#include "processors/stereo_image_lanes.h"

namespace aurelune {

StereoImageStatistics transformStereoImageAvx2(const StereoImageParameters& parameters, double* lRe,
                                               double* lIm, double* rRe, double* rIm, int bins,
                                               bool measure) {
    return transformStereoImageLanes<Avx2Lanes>(parameters, lRe, lIm, rRe, rIm, bins, measure);
}

}  // namespace aurelune

AURELUNE_AVX2_REGION_END

#endif
