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
AURELUNE_AVX2_INLINE void butterfly(__m256d& aRe, __m256d& aIm, __m256d& bRe, __m256d& bIm, __m256d wr,
                              __m256d wi) {
    const __m256d tr = _mm256_sub_pd(_mm256_mul_pd(wr, bRe), _mm256_mul_pd(wi, bIm));
    const __m256d ti = _mm256_add_pd(_mm256_mul_pd(wr, bIm), _mm256_mul_pd(wi, bRe));
    bRe = _mm256_sub_pd(aRe, tr);
    bIm = _mm256_sub_pd(aIm, ti);
    aRe = _mm256_add_pd(aRe, tr);
    aIm = _mm256_add_pd(aIm, ti);
}

AURELUNE_AVX2_INLINE void transpose4(__m256d& r0, __m256d& r1, __m256d& r2, __m256d& r3) {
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
// One step of the first two passes: bins r ... r+3 and their partners
// r + 512, r + 1024, r + 1536 give the groups of those four r, returned
// transposed (lane order r, r+1, r+2, r+3).
template <bool kWeighted>
AURELUNE_AVX2_INLINE void firstTwoPassStep(const double* inRe, const double* inIm, const double* weights,
                                           int r, const __m256d (&w)[6], __m256d (&outRe)[4],
                                           __m256d (&outIm)[4]) {
    __m256d x0r = _mm256_loadu_pd(inRe + r);
    __m256d x1r = _mm256_loadu_pd(inRe + r + 1024);
    __m256d x2r = _mm256_loadu_pd(inRe + r + 512);
    __m256d x3r = _mm256_loadu_pd(inRe + r + 1536);
    // A real input (null imaginary source, unweighted only) has +0.0 parts.
    __m256d x0i = _mm256_setzero_pd(), x1i = x0i, x2i = x0i, x3i = x0i;
    if (inIm) {
        x0i = _mm256_loadu_pd(inIm + r);
        x1i = _mm256_loadu_pd(inIm + r + 1024);
        x2i = _mm256_loadu_pd(inIm + r + 512);
        x3i = _mm256_loadu_pd(inIm + r + 1536);
    }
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
    butterfly(x0r, x0i, x1r, x1i, w[0], w[1]);
    butterfly(x2r, x2i, x3r, x3i, w[0], w[1]);
    butterfly(x0r, x0i, x2r, x2i, w[2], w[3]);
    butterfly(x1r, x1i, x3r, x3i, w[4], w[5]);
    transpose4(x0r, x1r, x2r, x3r);
    transpose4(x0i, x1i, x2i, x3i);
    outRe[0] = x0r, outRe[1] = x1r, outRe[2] = x2r, outRe[3] = x3r;
    outIm[0] = x0i, outIm[1] = x1i, outIm[2] = x2i, outIm[3] = x3i;
}

// Bit-reversal permutation fused with the first two passes. After the
// permutation, group g (positions 4g ... 4g+3) holds input positions
// r, r + 1024, r + 512, r + 1536 with r = reverse9(g); four groups whose r
// are consecutive share the lanes of one vector. Bins r and r + 256 fill the
// two halves of one cache line (groups g and g + 1), so they are done
// together and every line is written whole, once.
template <bool kWeighted>
AURELUNE_AVX2 void permuteAndFirstTwoPasses(double* imag, double* real, const double* inRe,
                                      const double* inIm, const double* weights, const double* wRe,
                                      const double* wIm, const bool* zeroSteps) {
    const __m256d w[6] = {_mm256_set1_pd(wRe[0]), _mm256_set1_pd(wIm[0]), _mm256_set1_pd(wRe[1]),
                          _mm256_set1_pd(wIm[1]), _mm256_set1_pd(wRe[2]), _mm256_set1_pd(wIm[2])};
    const __m256d zero = _mm256_setzero_pd();
    // Bins r, r + 512, r + 1024 and r + 1536 lie 4 KiB apart and share a
    // cache set; the two steps of one loop turn use up every line they load.
    for (int r8 = 0; r8 < 256; r8 += 8) {
        for (int r = r8; r < r8 + 8; r += 4) {
            __m256d lowRe[4], lowIm[4], highRe[4], highIm[4];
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

// Passes s and s + 1 together (half = 2^(s-1) >= 4): each column j of a
// group of 4*half positions runs its two stage-s butterflies, then its two
// stage-(s+1) butterflies, with the values held in registers.
AURELUNE_AVX2 void twoPasses(double* imag, double* real, int first, int length, int half,
                             const double* w1Re, const double* w1Im, const double* w2Re,
                             const double* w2Im, const bool* zeroGroups) {
    const int span = 4 * half;
    for (int group = first; group < first + length; group += span) {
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

namespace {

// The permutation and stages 1 ... lastStage (8 or 10).
AURELUNE_AVX2 void firstPasses(const double* sourceImag, const double* sourceReal,
                               const double* weights, double* imag, double* real,
                               const double* wRe, const double* wIm,
                               const ZeroWeightGroups* zeros, int lastStage) {
    if (weights) {
        permuteAndFirstTwoPasses<true>(imag, real, sourceReal, sourceImag, weights, wRe, wIm,
                                       zeros ? zeros->firstPasses : nullptr);
    } else {
        permuteAndFirstTwoPasses<false>(imag, real, sourceReal, sourceImag, nullptr, wRe, wIm, nullptr);
    }
    // Stages 3+4, 5+6, 7+8 (and 9+10, for the full transform, which skips nothing).
    const bool* zeroGroups[4] = {nullptr, nullptr, nullptr, nullptr};
    if (zeros) {
        zeroGroups[0] = zeros->span16;
        zeroGroups[1] = zeros->span64;
        zeroGroups[2] = zeros->span256;
    }
    // Stages 3 ... 10 never mix the two halves of the array: each half runs
    // them all while it sits in the first-level cache.
    for (int first = 0; first < kN; first += kN / 2) {
        for (int s = 3; s < lastStage; s += 2) {
            const int half = 1 << (s - 1);
            twoPasses(imag, real, first, kN / 2, half, wRe + half - 1, wIm + half - 1, wRe + 2 * half - 1,
                      wIm + 2 * half - 1, zeroGroups[(s - 3) / 2]);
        }
    }
}

// The imaginary part of t = w * b, as the butterfly forms it.
AURELUNE_AVX2_INLINE __m256d tIm(__m256d wr, __m256d wi, __m256d bR, __m256d bI) {
    return _mm256_add_pd(_mm256_mul_pd(wr, bI), _mm256_mul_pd(wi, bR));
}

// Stages 9, 10 and 11 of an inverse transform of the synthesis in one sweep,
// straight into its output step. Column j (four lanes) runs through the
// eight positions P_k = j + 256k. Only what the synthesis keeps is computed:
// the last pass yields the imaginary outputs, which need the imaginary parts
// of P0 ... P3 and both parts of P4 ... P7 after stage 10; so stage 10 over
// P0 ... P3 forms imaginary parts only, and stage 9 over (P0, P1) too (the
// real part of P0 is never used). Every value that is computed goes through
// exactly the operations of the full butterflies.
AURELUNE_AVX2 void lastThreePassesToTime(const double* imag, const double* real, const double* wRe,
                                         const double* wIm, const TimeOutput& to) {
    const double* w9Re = wRe + 255;
    const double* w9Im = wIm + 255;
    const double* w10Re = wRe + 511;
    const double* w10Im = wIm + 511;
    const double* w11Re = wRe + 1023;
    const double* w11Im = wIm + 1023;
    // The output step's fields in locals: the stores through `out` and
    // `tail` cannot make them be read again.
    const int overlap = to.overlap;
    const int emitted = kN - overlap;
    const double* const fadeIn = to.fadeIn;
    const double* const fadeOut = to.fadeOut;
    double* const tail = to.tail;
    double* const out = to.out;
    const __m256d scale = _mm256_set1_pd(to.scale);
    for (int j = 0; j < 256; j += 4) {
        const __m256d w9r = _mm256_loadu_pd(w9Re + j), w9i = _mm256_loadu_pd(w9Im + j);
        const __m256d w10r0 = _mm256_loadu_pd(w10Re + j), w10i0 = _mm256_loadu_pd(w10Im + j);
        const __m256d w10r1 = _mm256_loadu_pd(w10Re + j + 256), w10i1 = _mm256_loadu_pd(w10Im + j + 256);

        // Lower half, P0 ... P3: imaginary parts out of stage 10.
        __m256d a0I, a1I, a2I, a3I;
        {
            const __m256d p0I = _mm256_loadu_pd(imag + j);
            const __m256d p1R = _mm256_loadu_pd(real + j + 256), p1I = _mm256_loadu_pd(imag + j + 256);
            __m256d p2R = _mm256_loadu_pd(real + j + 512), p2I = _mm256_loadu_pd(imag + j + 512);
            __m256d p3R = _mm256_loadu_pd(real + j + 768), p3I = _mm256_loadu_pd(imag + j + 768);
            // Stage 9: (P0, P1) imaginary parts only, (P2, P3) whole.
            const __m256d t01 = tIm(w9r, w9i, p1R, p1I);
            const __m256d q0I = _mm256_add_pd(p0I, t01);
            const __m256d q1I = _mm256_sub_pd(p0I, t01);
            butterfly(p2R, p2I, p3R, p3I, w9r, w9i);
            // Stage 10: (P0, P2) and (P1, P3), imaginary parts only.
            const __m256d t02 = tIm(w10r0, w10i0, p2R, p2I);
            const __m256d t13 = tIm(w10r1, w10i1, p3R, p3I);
            a0I = _mm256_add_pd(q0I, t02);
            a2I = _mm256_sub_pd(q0I, t02);
            a1I = _mm256_add_pd(q1I, t13);
            a3I = _mm256_sub_pd(q1I, t13);
        }
        // Upper half, P4 ... P7: stages 9 and 10 whole.
        __m256d b4R = _mm256_loadu_pd(real + j + 1024), b4I = _mm256_loadu_pd(imag + j + 1024);
        __m256d b5R = _mm256_loadu_pd(real + j + 1280), b5I = _mm256_loadu_pd(imag + j + 1280);
        __m256d b6R = _mm256_loadu_pd(real + j + 1536), b6I = _mm256_loadu_pd(imag + j + 1536);
        __m256d b7R = _mm256_loadu_pd(real + j + 1792), b7I = _mm256_loadu_pd(imag + j + 1792);
        butterfly(b4R, b4I, b5R, b5I, w9r, w9i);
        butterfly(b6R, b6I, b7R, b7I, w9r, w9i);
        butterfly(b4R, b4I, b6R, b6I, w10r0, w10i0);
        butterfly(b5R, b5I, b7R, b7I, w10r1, w10i1);

        // Stage 11: (P_k, P_k+4), imaginary outputs only.
        const __m256d aI[4] = {a0I, a1I, a2I, a3I};
        const __m256d bR[4] = {b4R, b5R, b6R, b7R};
        const __m256d bI[4] = {b4I, b5I, b6I, b7I};
        __m256d low[4], high[4];
        for (int k = 0; k < 4; ++k) {
            const int column = j + 256 * k;
            const __m256d t = tIm(_mm256_loadu_pd(w11Re + column), _mm256_loadu_pd(w11Im + column), bR[k], bI[k]);
            low[k] = _mm256_add_pd(aI[k], t);    // position j + 256k
            high[k] = _mm256_sub_pd(aI[k], t);   // position j + 256k + 1024
        }
        // The output step: every cross-fade reads its old tail before any
        // tail of this column is rewritten (and a tail rewritten here was
        // read at this column or an earlier one).
        for (int k = 0; k < 4; ++k) {
            const int position = j + 256 * k;
            if (position < overlap) {
                const __m256d sum = _mm256_add_pd(
                    _mm256_mul_pd(_mm256_loadu_pd(fadeIn + position), low[k]),
                    _mm256_mul_pd(_mm256_loadu_pd(fadeOut + position), _mm256_loadu_pd(tail + position)));
                _mm256_storeu_pd(out + position, _mm256_mul_pd(sum, scale));
            } else {
                _mm256_storeu_pd(out + position, _mm256_mul_pd(low[k], scale));
            }
        }
        for (int k = 0; k < 4; ++k) {
            const int position = j + 256 * k + 1024;
            if (position < emitted) {
                _mm256_storeu_pd(out + position, _mm256_mul_pd(high[k], scale));
            } else {
                _mm256_storeu_pd(tail + (position - emitted), high[k]);  // unscaled
            }
        }
    }
}

}  // namespace

AURELUNE_AVX2 void fftAvx2(const double* sourceImag, const double* sourceReal, const double* weights,
                           double* imag, double* real, const double* wRe, const double* wIm) {
    firstPasses(sourceImag, sourceReal, weights, imag, real, wRe, wIm, nullptr, 10);
    lastPass(imag, real, wRe + 1023, wIm + 1023);
}

AURELUNE_AVX2 void fftAvx2ToTime(const double* sourceImag, const double* sourceReal,
                                 const double* weights, double* workImag, double* workReal,
                                 const double* wRe, const double* wIm, const ZeroWeightGroups* zeros,
                                 const TimeOutput& to) {
    firstPasses(sourceImag, sourceReal, weights, workImag, workReal, wRe, wIm, zeros, 8);
    lastThreePassesToTime(workImag, workReal, wRe, wIm, to);
}

#else

void fftAvx2(const double*, const double*, const double*, double*, double*, const double*,
             const double*) {}
void fftAvx2ToTime(const double*, const double*, const double*, double*, double*, const double*,
                   const double*, const ZeroWeightGroups*, const TimeOutput&) {}

#endif

}  // namespace aurelune
