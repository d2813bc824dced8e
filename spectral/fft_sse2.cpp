#include "spectral/fft_sse2.h"

#include <initializer_list>

#include "spectral/bit_reversal.h"
#include "spectral/fft.h"
#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace aurelune {
namespace {

struct Sse2Lanes {
    using V = __m128d;
    static constexpr int kLanes = 2;
    // Eight vector registers in the 32-bit build.
    static constexpr bool kParksBetweenPasses = sizeof(void*) == 4;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    // From the second stage on, every stage of the twiddle table starts on a
    // 16-byte boundary, so these loads may be aligned, which lets the
    // compiler take them as memory operands (the 32-bit build has only eight
    // vector registers for the passes' values).
    static V factors(const double* p) { return _mm_load_pd(p); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V splat(double x) { return _mm_set1_pd(x); }
};

}  // namespace
}  // namespace aurelune

#include "spectral/fft_lanes.h"

namespace aurelune {
namespace {

using V = __m128d;

struct Reverse9Table {
    int value[512];
    constexpr Reverse9Table() : value() {
        for (int i = 0; i < 512; ++i) value[i] = reverse9(i);
    }
};
constexpr Reverse9Table kReverse9{};

// Bit-reversal permutation fused with the first two passes. After the
// permutation, group g (positions 4g ... 4g+3) holds input positions
// r, r + 1024, r + 512, r + 1536 with r = reverse9(g). A step takes bins r and
// r + 1 (one lane each), whose groups are g and g + 256. Bins r and r + 256
// fill the two halves of one cache line (groups g and g + 1), so they are
// done together and every line is written whole, once.
template <bool kWeighted>
void permuteAndFirstTwoPasses(double* imag, double* real, const double* inRe, const double* inIm,
                              const double* weights, const double* wRe, const double* wIm,
                              const bool* zeroSteps) {
    const V w[6] = {_mm_set1_pd(wRe[0]), _mm_set1_pd(wIm[0]), _mm_set1_pd(wRe[1]),
                    _mm_set1_pd(wIm[1]), _mm_set1_pd(wRe[2]), _mm_set1_pd(wIm[2])};
    for (int r = 0; r < 256; r += 2) {
        for (const int bin : {r, r + 256}) {
            V re[4], im[4];
            // A step of the zero map covers bins r ... r+3 (with partners):
            // sixteen bins of weight 0 leave their groups at zero.
            if (zeroSteps && zeroSteps[bin / 4]) {
                for (int q = 0; q < 4; ++q) re[q] = im[q] = _mm_setzero_pd();
            } else {
                loadPartners<Sse2Lanes, kWeighted>(inRe, inIm, weights, bin, re, im);
                firstTwoPasses<Sse2Lanes>(re, im, w);
            }
            // Lane 0 is the group of this bin, lane 1 that of the next.
            const int g0 = 4 * kReverse9.value[bin], g1 = 4 * kReverse9.value[bin + 1];
            _mm_storeu_pd(real + g0, _mm_unpacklo_pd(re[0], re[1]));
            _mm_storeu_pd(real + g0 + 2, _mm_unpacklo_pd(re[2], re[3]));
            _mm_storeu_pd(real + g1, _mm_unpackhi_pd(re[0], re[1]));
            _mm_storeu_pd(real + g1 + 2, _mm_unpackhi_pd(re[2], re[3]));
            _mm_storeu_pd(imag + g0, _mm_unpacklo_pd(im[0], im[1]));
            _mm_storeu_pd(imag + g0 + 2, _mm_unpacklo_pd(im[2], im[3]));
            _mm_storeu_pd(imag + g1, _mm_unpackhi_pd(im[0], im[1]));
            _mm_storeu_pd(imag + g1 + 2, _mm_unpackhi_pd(im[2], im[3]));
        }
    }
}

}  // namespace

void fftSse2(const double* sourceImag, const double* sourceReal, const double* weights, double* imag,
             double* real, const double* wRe, const double* wIm) {
    transformWith<Sse2Lanes, permuteAndFirstTwoPasses<true>, permuteAndFirstTwoPasses<false>>(
        sourceImag, sourceReal, weights, imag, real, wRe, wIm);
}

void fftSse2ToTime(const double* sourceImag, const double* sourceReal, const double* weights,
                   double* workImag, double* workReal, const double* wRe, const double* wIm,
                   const ZeroWeightGroups* zeros, const TimeOutput& to) {
    transformToTimeWith<Sse2Lanes, permuteAndFirstTwoPasses<true>, permuteAndFirstTwoPasses<false>>(
        sourceImag, sourceReal, weights, workImag, workReal, wRe, wIm, zeros, to);
}

}  // namespace aurelune

#endif
