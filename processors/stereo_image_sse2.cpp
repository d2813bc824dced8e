/*
 * Runs the stereo transform two bins at a time by handing the shared lane template a set of SSE2
 * operations. The exported function only forwards to that template, so the arithmetic itself is
 * changed there.
 */
#include "processors/stereo_image_sse2.h"

#include <cmath>

#include "processors/stereo_image_processor.h"
#include "spectral/fft.h"
#include "spectral/finite_values.h"
#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace aurelune {
namespace {

struct Sse2Lanes {
    using V = __m128d;
    static constexpr int kLanes = 2;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V sqrt(V x) { return _mm_sqrt_pd(x); }
    static V splat(double x) { return _mm_set1_pd(x); }
    static V absolute(V x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
    // Comparisons with NaN give an all-zero mask, so such a lane takes the false side, as the
    // plain branch would.
    static V atLeast(V x, V y) { return _mm_cmpge_pd(x, y); }
    static V greater(V x, V y) { return _mm_cmpgt_pd(x, y); }
    static V less(V x, V y) { return _mm_cmplt_pd(x, y); }
    // SSE2 has no blend: the masks are all ones or all zeros per lane.
    static V select(V mask, V whenTrue, V whenFalse) {
        return _mm_or_pd(_mm_and_pd(mask, whenTrue), _mm_andnot_pd(mask, whenFalse));
    }
    static bool any(V mask) { return _mm_movemask_pd(mask) != 0; }
    static bool allFinite(const double* values, int count) { return allFiniteSse2(values, count); }
};

}  // namespace
}  // namespace aurelune

#include "processors/stereo_image_lanes.h"

namespace aurelune {

// The template picks the rotation once per pair, from its first bin, so the middle must fall
// between pairs. With 6 bins the middle is 3, and bin 3 would turn the wrong way.
StereoImageStatistics transformStereoImageSse2(const StereoImageParameters& parameters, double* lRe,
                                               double* lIm, double* rRe, double* rIm, int bins,
                                               bool measure) {
    return transformStereoImageLanes<Sse2Lanes>(parameters, lRe, lIm, rRe, rIm, bins, measure);
}

}  // namespace aurelune

#endif
