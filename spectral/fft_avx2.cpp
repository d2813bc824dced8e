#include "spectral/fft_avx2.h"

#include "spectral/bit_reversal.h"
#include "spectral/fft.h"

#include "spectral/vector_paths.h"


namespace aurelune {

#if defined(AURELUNE_HAVE_AVX2_PATH)

namespace {

constexpr int kN = 2048;

struct Reverse9Table {
    int value[512];
    constexpr Reverse9Table() : value() {
        for (int i = 0; i < 512; ++i) value[i] = reverse9(i);
    }
};
constexpr Reverse9Table kReverse9{};

// t = w * b; b' = a - t; a' = a + t, lane by lane, in the order the plain
// butterfly uses.
AURELUNE_AVX2 inline void butterfly(__m256d& aRe, __m256d& aIm, __m256d& bRe, __m256d& bIm, __m256d wr,
                              __m256d wi) {
    const __m256d tr = _mm256_sub_pd(_mm256_mul_pd(wr, bRe), _mm256_mul_pd(wi, bIm));
    const __m256d ti = _mm256_add_pd(_mm256_mul_pd(wr, bIm), _mm256_mul_pd(wi, bRe));
    bRe = _mm256_sub_pd(aRe, tr);
    bIm = _mm256_sub_pd(aIm, ti);
    aRe = _mm256_add_pd(aRe, tr);
    aIm = _mm256_add_pd(aIm, ti);
}

AURELUNE_AVX2 inline void transpose4(__m256d& r0, __m256d& r1, __m256d& r2, __m256d& r3) {
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1);  // r0[0] r1[0] r0[2] r1[2]
    const __m256d t1 = _mm256_unpackhi_pd(r0, r1);  // r0[1] r1[1] r0[3] r1[3]
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
    const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
    r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Bit-reversal permutation fused with the first two passes. After the
// permutation, group g (positions 4g ... 4g+3) holds input positions
// r, r + 1024, r + 512, r + 1536 with r = reverse9(g); four groups whose r
// are consecutive share the lanes of one vector.
template <bool kWeighted>
AURELUNE_AVX2 void permuteAndFirstTwoPasses(double* imag, double* real, const double* inRe,
                                      const double* inIm, const double* weights, const double* wRe,
                                      const double* wIm, const bool* zeroSteps) {
    const __m256d s1r = _mm256_set1_pd(wRe[0]), s1i = _mm256_set1_pd(wIm[0]);
    const __m256d s2r0 = _mm256_set1_pd(wRe[1]), s2i0 = _mm256_set1_pd(wIm[1]);
    const __m256d s2r1 = _mm256_set1_pd(wRe[2]), s2i1 = _mm256_set1_pd(wIm[2]);
    for (int r = 0; r < 512; r += 4) {
        if (zeroSteps && zeroSteps[r / 4]) {
            // Sixteen bins of weight 0: their four groups hold zeros.
            const __m256d zero = _mm256_setzero_pd();
            for (int lane = 0; lane < 4; ++lane) {
                const int g = kReverse9.value[r + lane];
                _mm256_storeu_pd(real + 4 * g, zero);
                _mm256_storeu_pd(imag + 4 * g, zero);
            }
            continue;
        }
        __m256d x0r = _mm256_loadu_pd(inRe + r), x0i = _mm256_loadu_pd(inIm + r);
        __m256d x1r = _mm256_loadu_pd(inRe + r + 1024), x1i = _mm256_loadu_pd(inIm + r + 1024);
        __m256d x2r = _mm256_loadu_pd(inRe + r + 512), x2i = _mm256_loadu_pd(inIm + r + 512);
        __m256d x3r = _mm256_loadu_pd(inRe + r + 1536), x3i = _mm256_loadu_pd(inIm + r + 1536);
        if constexpr (kWeighted) {
            // value * weight, as the weighted copy of the spectrum holds it.
            const __m256d w0 = _mm256_loadu_pd(weights + r), w1 = _mm256_loadu_pd(weights + r + 1024);
            const __m256d w2 = _mm256_loadu_pd(weights + r + 512), w3 = _mm256_loadu_pd(weights + r + 1536);
            x0r = _mm256_mul_pd(x0r, w0);
            x0i = _mm256_mul_pd(x0i, w0);
            x1r = _mm256_mul_pd(x1r, w1);
            x1i = _mm256_mul_pd(x1i, w1);
            x2r = _mm256_mul_pd(x2r, w2);
            x2i = _mm256_mul_pd(x2i, w2);
            x3r = _mm256_mul_pd(x3r, w3);
            x3i = _mm256_mul_pd(x3i, w3);
        }
        // Stage 1: (0, 1) and (2, 3). Stage 2: (0, 2) with column 0, (1, 3) with column 1.
        butterfly(x0r, x0i, x1r, x1i, s1r, s1i);
        butterfly(x2r, x2i, x3r, x3i, s1r, s1i);
        butterfly(x0r, x0i, x2r, x2i, s2r0, s2i0);
        butterfly(x1r, x1i, x3r, x3i, s2r1, s2i1);
        transpose4(x0r, x1r, x2r, x3r);
        transpose4(x0i, x1i, x2i, x3i);
        const __m256d outRe[4] = {x0r, x1r, x2r, x3r};
        const __m256d outIm[4] = {x0i, x1i, x2i, x3i};
        for (int lane = 0; lane < 4; ++lane) {
            const int g = kReverse9.value[r + lane];
            _mm256_storeu_pd(real + 4 * g, outRe[lane]);
            _mm256_storeu_pd(imag + 4 * g, outIm[lane]);
        }
    }
}

// Passes s and s + 1 together (half = 2^(s-1) >= 4): each column j of a
// group of 4*half positions runs its two stage-s butterflies, then its two
// stage-(s+1) butterflies, with the values held in registers.
AURELUNE_AVX2 void twoPasses(double* imag, double* real, int half, const double* w1Re, const double* w1Im,
                       const double* w2Re, const double* w2Im, const bool* zeroGroups) {
    const int span = 4 * half;
    for (int group = 0; group < kN; group += span) {
        if (zeroGroups && zeroGroups[group / span]) continue;  // zeros stay zeros
        double* r0 = real + group;
        double* i0 = imag + group;
        for (int j = 0; j < half; j += 4) {
            __m256d aR = _mm256_loadu_pd(r0 + j), aI = _mm256_loadu_pd(i0 + j);
            __m256d bR = _mm256_loadu_pd(r0 + j + half), bI = _mm256_loadu_pd(i0 + j + half);
            __m256d cR = _mm256_loadu_pd(r0 + j + 2 * half), cI = _mm256_loadu_pd(i0 + j + 2 * half);
            __m256d dR = _mm256_loadu_pd(r0 + j + 3 * half), dI = _mm256_loadu_pd(i0 + j + 3 * half);
            const __m256d wr = _mm256_loadu_pd(w1Re + j), wi = _mm256_loadu_pd(w1Im + j);
            butterfly(aR, aI, bR, bI, wr, wi);
            butterfly(cR, cI, dR, dI, wr, wi);
            butterfly(aR, aI, cR, cI, _mm256_loadu_pd(w2Re + j), _mm256_loadu_pd(w2Im + j));
            butterfly(bR, bI, dR, dI, _mm256_loadu_pd(w2Re + j + half), _mm256_loadu_pd(w2Im + j + half));
            _mm256_storeu_pd(r0 + j, aR);
            _mm256_storeu_pd(i0 + j, aI);
            _mm256_storeu_pd(r0 + j + half, bR);
            _mm256_storeu_pd(i0 + j + half, bI);
            _mm256_storeu_pd(r0 + j + 2 * half, cR);
            _mm256_storeu_pd(i0 + j + 2 * half, cI);
            _mm256_storeu_pd(r0 + j + 3 * half, dR);
            _mm256_storeu_pd(i0 + j + 3 * half, dI);
        }
    }
}

// The last pass on its own: one group of 2048, half = 1024.
AURELUNE_AVX2 void lastPass(double* imag, double* real, const double* wRe, const double* wIm) {
    constexpr int half = kN / 2;
    for (int j = 0; j < half; j += 4) {
        __m256d aR = _mm256_loadu_pd(real + j), aI = _mm256_loadu_pd(imag + j);
        __m256d bR = _mm256_loadu_pd(real + j + half), bI = _mm256_loadu_pd(imag + j + half);
        butterfly(aR, aI, bR, bI, _mm256_loadu_pd(wRe + j), _mm256_loadu_pd(wIm + j));
        _mm256_storeu_pd(real + j, aR);
        _mm256_storeu_pd(imag + j, aI);
        _mm256_storeu_pd(real + j + half, bR);
        _mm256_storeu_pd(imag + j + half, bI);
    }
}

}  // namespace

AURELUNE_AVX2 void fftAvx2(const double* sourceImag, const double* sourceReal, const double* weights,
                     double* imag, double* real, const double* wRe, const double* wIm,
                     const ZeroWeightGroups* zeros) {
    if (weights) {
        permuteAndFirstTwoPasses<true>(imag, real, sourceReal, sourceImag, weights, wRe, wIm,
                                       zeros ? zeros->firstPasses : nullptr);
    } else {
        permuteAndFirstTwoPasses<false>(imag, real, sourceReal, sourceImag, nullptr, wRe, wIm, nullptr);
    }
    // Stages 3+4, 5+6, 7+8, 9+10, then 11.
    const bool* zeroGroups[4] = {nullptr, nullptr, nullptr, nullptr};
    if (zeros) {
        zeroGroups[0] = zeros->span16;
        zeroGroups[1] = zeros->span64;
        zeroGroups[2] = zeros->span256;
        zeroGroups[3] = zeros->span1024;
    }
    for (int s = 3; s <= 9; s += 2) {
        const int half = 1 << (s - 1);
        twoPasses(imag, real, half, wRe + half - 1, wIm + half - 1, wRe + 2 * half - 1, wIm + 2 * half - 1,
                  zeroGroups[(s - 3) / 2]);
    }
    lastPass(imag, real, wRe + 1023, wIm + 1023);
}

#else

void fftAvx2(const double*, const double*, const double*, double*, double*, const double*,
             const double*, const ZeroWeightGroups*) {}

#endif

}  // namespace aurelune
