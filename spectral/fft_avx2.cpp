#include "spectral/fft_avx2.h"

#include "spectral/bit_reversal.h"
#include "spectral/fft.h"
#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_AVX2_PATH)

// The vector below and the shared code instantiated with it, for AVX2 (no FMA).
AURELUNE_AVX2_REGION_BEGIN

namespace aurelune {
namespace {

struct Avx2Lanes {
    using V = __m256d;
    static constexpr int kLanes = 4;
    static constexpr bool kParksBetweenPasses = false;
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V factors(const double* p) { return _mm256_loadu_pd(p); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V splat(double x) { return _mm256_set1_pd(x); }
};

}  // namespace
}  // namespace aurelune

#include "spectral/fft_lanes.h"

namespace aurelune {
namespace {

using V = __m256d;

struct Reverse9Table {
    int value[512];
    constexpr Reverse9Table() : value() {
        for (int i = 0; i < 512; ++i) value[i] = reverse9(i);
    }
};
constexpr Reverse9Table kReverse9{};

__attribute__((always_inline)) inline void transpose4(V (&r)[4]) {
    const V t0 = _mm256_unpacklo_pd(r[0], r[1]);  // r0[0] r1[0] r0[2] r1[2]
    const V t1 = _mm256_unpackhi_pd(r[0], r[1]);  // r0[1] r1[1] r0[3] r1[3]
    const V t2 = _mm256_unpacklo_pd(r[2], r[3]);
    const V t3 = _mm256_unpackhi_pd(r[2], r[3]);
    r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// One step of the first two passes: bins r ... r+3 and their partners
// r + 512, r + 1024, r + 1536 give the groups of those four r, returned
// transposed (lane order r, r+1, r+2, r+3).
template <bool kWeighted>
__attribute__((always_inline)) inline void firstTwoPassStep(const double* inRe, const double* inIm,
                                                            const double* weights, int r, const V (&w)[6],
                                                            V (&re)[4], V (&im)[4]) {
    loadPartners<Avx2Lanes, kWeighted>(inRe, inIm, weights, r, re, im);
    firstTwoPasses<Avx2Lanes>(re, im, w);
    transpose4(re);
    transpose4(im);
}

// Bit-reversal permutation fused with the first two passes. After the
// permutation, group g (positions 4g ... 4g+3) holds input positions
// r, r + 1024, r + 512, r + 1536 with r = reverse9(g); four groups whose r
// are consecutive share the lanes of one vector. Bins r and r + 256 fill the
// two halves of one cache line (groups g and g + 1), so they are done
// together and every line is written whole, once.
template <bool kWeighted>
void permuteAndFirstTwoPasses(double* imag, double* real, const double* inRe, const double* inIm,
                              const double* weights, const double* wRe, const double* wIm,
                              const bool* zeroSteps) {
    const V w[6] = {_mm256_set1_pd(wRe[0]), _mm256_set1_pd(wIm[0]), _mm256_set1_pd(wRe[1]),
                    _mm256_set1_pd(wIm[1]), _mm256_set1_pd(wRe[2]), _mm256_set1_pd(wIm[2])};
    const V zero = _mm256_setzero_pd();
    // Bins r, r + 512, r + 1024 and r + 1536 lie 4 KiB apart and share a
    // cache set; the two steps of one loop turn use up every line they load.
    for (int r8 = 0; r8 < 256; r8 += 8) {
        for (int r = r8; r < r8 + 8; r += 4) {
            V lowRe[4], lowIm[4], highRe[4], highIm[4];
            // Sixteen bins of weight 0 leave their four groups at zero.
            const bool lowZero = zeroSteps && zeroSteps[r / 4];
            const bool highZero = zeroSteps && zeroSteps[(r + 256) / 4];
            if (lowZero) {
                for (int lane = 0; lane < 4; ++lane) lowRe[lane] = lowIm[lane] = zero;
            } else {
                firstTwoPassStep<kWeighted>(inRe, inIm, weights, r, w, lowRe, lowIm);
            }
            if (highZero) {
                for (int lane = 0; lane < 4; ++lane) highRe[lane] = highIm[lane] = zero;
            } else {
                firstTwoPassStep<kWeighted>(inRe, inIm, weights, r + 256, w, highRe, highIm);
            }
            for (int lane = 0; lane < 4; ++lane) {
                const int g = kReverse9.value[r + lane];  // even; r + 256 + lane lands on g + 1
                _mm256_storeu_pd(real + 4 * g, lowRe[lane]);
                _mm256_storeu_pd(real + 4 * g + 4, highRe[lane]);
                _mm256_storeu_pd(imag + 4 * g, lowIm[lane]);
                _mm256_storeu_pd(imag + 4 * g + 4, highIm[lane]);
            }
        }
    }
}

}  // namespace

void fftAvx2(const double* sourceImag, const double* sourceReal, const double* weights, double* imag,
             double* real, const double* wRe, const double* wIm) {
    transformWith<Avx2Lanes, permuteAndFirstTwoPasses<true>, permuteAndFirstTwoPasses<false>>(
        sourceImag, sourceReal, weights, imag, real, wRe, wIm);
}

void fftAvx2ToTime(const double* sourceImag, const double* sourceReal, const double* weights,
                   double* workImag, double* workReal, const double* wRe, const double* wIm,
                   const ZeroWeightGroups* zeros, const TimeOutput& to) {
    transformToTimeWith<Avx2Lanes, permuteAndFirstTwoPasses<true>, permuteAndFirstTwoPasses<false>>(
        sourceImag, sourceReal, weights, workImag, workReal, wRe, wIm, zeros, to);
}

}  // namespace aurelune

AURELUNE_AVX2_REGION_END

#endif
