#include "spectral/fft_sse2.h"

#include <initializer_list>

#include "spectral/bit_reversal.h"
#include "spectral/fft.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace {

constexpr int kN = 2048;

using V = __m128d;

struct Reverse9Table {
    int value[512];
    constexpr Reverse9Table() : value() {
        for (int i = 0; i < 512; ++i) value[i] = reverse9(i);
    }
};
constexpr Reverse9Table kReverse9{};

inline V load(const double* p) { return _mm_loadu_pd(p); }
// A pair of twiddle factors: from the second stage on, every stage of the
// table starts on a 16-byte boundary, so these loads may be aligned, which
// lets the compiler take them as memory operands (the 32-bit build has only
// eight vector registers for the passes' values).
inline V factors(const double* p) { return _mm_load_pd(p); }
inline void store(double* p, V v) { _mm_storeu_pd(p, v); }
inline V add(V a, V b) { return _mm_add_pd(a, b); }
inline V sub(V a, V b) { return _mm_sub_pd(a, b); }
inline V mul(V a, V b) { return _mm_mul_pd(a, b); }

// t = w * b; b' = a - t; a' = a + t, lane by lane, in the order the plain
// butterfly uses.
inline void butterfly(V& aRe, V& aIm, V& bRe, V& bIm, V wr, V wi) {
    const V tr = sub(mul(wr, bRe), mul(wi, bIm));
    const V ti = add(mul(wr, bIm), mul(wi, bRe));
    bRe = sub(aRe, tr);
    bIm = sub(aIm, ti);
    aRe = add(aRe, tr);
    aIm = add(aIm, ti);
}

// The imaginary part of t = w * b, as the butterfly forms it.
inline V tIm(V wr, V wi, V bR, V bI) { return add(mul(wr, bI), mul(wi, bR)); }

// One step of the first two passes: bins r, r + 1 and their partners
// r + 512, r + 1024, r + 1536 give the groups of those two r. After the
// permutation, group g (positions 4g ... 4g+3) holds input positions
// r, r + 1024, r + 512, r + 1536 with r = reverse9(g).
// Returns the two groups' four values each: lo[] for bin r, hi[] for r + 1.
template <bool kWeighted>
inline void firstTwoPassStep(const double* inRe, const double* inIm, const double* weights, int r,
                             const V (&w)[6], V (&re)[4], V (&im)[4]) {
    V x0r = load(inRe + r), x1r = load(inRe + r + 1024);
    V x2r = load(inRe + r + 512), x3r = load(inRe + r + 1536);
    // A real input (null imaginary source, unweighted only) has +0.0 parts.
    V x0i = _mm_setzero_pd(), x1i = x0i, x2i = x0i, x3i = x0i;
    if (inIm) {
        x0i = load(inIm + r);
        x1i = load(inIm + r + 1024);
        x2i = load(inIm + r + 512);
        x3i = load(inIm + r + 1536);
    }
    if constexpr (kWeighted) {
        // value * weight, as the weighted copy of the spectrum holds it.
        const V w0 = load(weights + r), w1 = load(weights + r + 1024);
        const V w2 = load(weights + r + 512), w3 = load(weights + r + 1536);
        x0r = mul(x0r, w0);
        x0i = mul(x0i, w0);
        x1r = mul(x1r, w1);
        x1i = mul(x1i, w1);
        x2r = mul(x2r, w2);
        x2i = mul(x2i, w2);
        x3r = mul(x3r, w3);
        x3i = mul(x3i, w3);
    }
    // Stage 1: (0, 1) and (2, 3). Stage 2: (0, 2) with column 0, (1, 3) with column 1.
    butterfly(x0r, x0i, x1r, x1i, w[0], w[1]);
    butterfly(x2r, x2i, x3r, x3i, w[0], w[1]);
    butterfly(x0r, x0i, x2r, x2i, w[2], w[3]);
    butterfly(x1r, x1i, x3r, x3i, w[4], w[5]);
    // Group of bin r: positions (x0, x1, x2, x3) of lane 0; of bin r + 1: lane 1.
    re[0] = _mm_unpacklo_pd(x0r, x1r);
    re[1] = _mm_unpacklo_pd(x2r, x3r);
    re[2] = _mm_unpackhi_pd(x0r, x1r);
    re[3] = _mm_unpackhi_pd(x2r, x3r);
    im[0] = _mm_unpacklo_pd(x0i, x1i);
    im[1] = _mm_unpacklo_pd(x2i, x3i);
    im[2] = _mm_unpackhi_pd(x0i, x1i);
    im[3] = _mm_unpackhi_pd(x2i, x3i);
}

// The two groups of a step into their places: group g of bin r at 4g, that
// of bin r + 1 at 4 * reverse9(r + 1).
inline void storeGroups(double* real, double* imag, int gFirst, int gSecond, const V (&re)[4],
                        const V (&im)[4]) {
    store(real + 4 * gFirst, re[0]);
    store(real + 4 * gFirst + 2, re[1]);
    store(real + 4 * gSecond, re[2]);
    store(real + 4 * gSecond + 2, re[3]);
    store(imag + 4 * gFirst, im[0]);
    store(imag + 4 * gFirst + 2, im[1]);
    store(imag + 4 * gSecond, im[2]);
    store(imag + 4 * gSecond + 2, im[3]);
}

// Bit-reversal permutation fused with the first two passes. Bins r and
// r + 256 fill the two halves of one cache line (groups g and g + 1), so they
// are done together and every line is written whole, once.
template <bool kWeighted>
void permuteAndFirstTwoPasses(double* imag, double* real, const double* inRe, const double* inIm,
                              const double* weights, const double* wRe, const double* wIm,
                              const bool* zeroSteps) {
    const V w[6] = {_mm_set1_pd(wRe[0]), _mm_set1_pd(wIm[0]), _mm_set1_pd(wRe[1]),
                    _mm_set1_pd(wIm[1]), _mm_set1_pd(wRe[2]), _mm_set1_pd(wIm[2])};
    const V zero = _mm_setzero_pd();
    for (int r = 0; r < 256; r += 2) {
        V re[4], im[4];
        // A step of the zero map covers bins r ... r+3 (with partners): sixteen
        // bins of weight 0 leave their groups at zero.
        for (const int bin : {r, r + 256}) {
            if (zeroSteps && zeroSteps[bin / 4]) {
                for (int q = 0; q < 4; ++q) re[q] = im[q] = zero;
            } else {
                firstTwoPassStep<kWeighted>(inRe, inIm, weights, bin, w, re, im);
            }
            storeGroups(real, imag, kReverse9.value[bin], kReverse9.value[bin + 1], re, im);
        }
    }
}

// Passes s and s + 1 together (half = 2^(s-1) >= 4): each column j of a
// group of 4*half positions runs its two stage-s butterflies, then its two
// stage-(s+1) butterflies, with the values held in registers.
void twoPasses(double* imag, double* real, int first, int length, int half, const double* w1Re,
               const double* w1Im, const double* w2Re, const double* w2Im, const bool* zeroGroups) {
    const int span = 4 * half;
    for (int group = first; group < first + length; group += span) {
        if (zeroGroups && zeroGroups[group / span]) continue;  // zeros stay zeros
        double* r0 = real + group;
        double* i0 = imag + group;
        for (int j = 0; j < half; j += 2) {
            V aR = load(r0 + j), aI = load(i0 + j);
            V bR = load(r0 + j + half), bI = load(i0 + j + half);
            V cR = load(r0 + j + 2 * half), cI = load(i0 + j + 2 * half);
            V dR = load(r0 + j + 3 * half), dI = load(i0 + j + 3 * half);
            const V wr = factors(w1Re + j), wi = factors(w1Im + j);
            butterfly(aR, aI, bR, bI, wr, wi);
            butterfly(cR, cI, dR, dI, wr, wi);
            butterfly(aR, aI, cR, cI, factors(w2Re + j), factors(w2Im + j));
            butterfly(bR, bI, dR, dI, factors(w2Re + j + half), factors(w2Im + j + half));
            store(r0 + j, aR);
            store(i0 + j, aI);
            store(r0 + j + half, bR);
            store(i0 + j + half, bI);
            store(r0 + j + 2 * half, cR);
            store(i0 + j + 2 * half, cI);
            store(r0 + j + 3 * half, dR);
            store(i0 + j + 3 * half, dI);
        }
    }
}

// The last pass on its own: one group of 2048, half = 1024.
void lastPass(double* imag, double* real, const double* wRe, const double* wIm) {
    constexpr int half = kN / 2;
    for (int j = 0; j < half; j += 2) {
        V aR = load(real + j), aI = load(imag + j);
        V bR = load(real + j + half), bI = load(imag + j + half);
        butterfly(aR, aI, bR, bI, factors(wRe + j), factors(wIm + j));
        store(real + j, aR);
        store(imag + j, aI);
        store(real + j + half, bR);
        store(imag + j + half, bI);
    }
}

// The permutation and stages 1 ... lastStage (8 or 10).
void firstPasses(const double* sourceImag, const double* sourceReal, const double* weights,
                 double* imag, double* real, const double* wRe, const double* wIm,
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

// Stages 9, 10 and 11 of an inverse transform of the synthesis in one sweep,
// straight into its output step. Column j (two lanes) runs through the
// eight positions P_k = j + 256k. Only what the synthesis keeps is computed:
// the last pass yields the imaginary outputs, which need the imaginary parts
// of P0 ... P3 and both parts of P4 ... P7 after stage 10; so stage 10 over
// P0 ... P3 forms imaginary parts only, and stage 9 over (P0, P1) too (the
// real part of P0 is never used). Every value that is computed goes through
// exactly the operations of the full butterflies.
void lastThreePassesToTime(const double* imag, const double* real, const double* wRe,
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
    const V scale = _mm_set1_pd(to.scale);
    for (int j = 0; j < 256; j += 2) {
        const V w9r = factors(w9Re + j), w9i = factors(w9Im + j);
        const V w10r0 = factors(w10Re + j), w10i0 = factors(w10Im + j);
        const V w10r1 = factors(w10Re + j + 256), w10i1 = factors(w10Im + j + 256);

        // Lower half, P0 ... P3: imaginary parts out of stage 10.
        V aI[4];
        {
            const V p0I = load(imag + j);
            const V p1R = load(real + j + 256), p1I = load(imag + j + 256);
            V p2R = load(real + j + 512), p2I = load(imag + j + 512);
            V p3R = load(real + j + 768), p3I = load(imag + j + 768);
            // Stage 9: (P0, P1) imaginary parts only, (P2, P3) whole.
            const V t01 = tIm(w9r, w9i, p1R, p1I);
            const V q0I = add(p0I, t01);
            const V q1I = sub(p0I, t01);
            butterfly(p2R, p2I, p3R, p3I, w9r, w9i);
            // Stage 10: (P0, P2) and (P1, P3), imaginary parts only.
            const V t02 = tIm(w10r0, w10i0, p2R, p2I);
            const V t13 = tIm(w10r1, w10i1, p3R, p3I);
            aI[0] = add(q0I, t02);
            aI[2] = sub(q0I, t02);
            aI[1] = add(q1I, t13);
            aI[3] = sub(q1I, t13);
        }
        // Upper half, P4 ... P7: stages 9 and 10 whole.
        V bR[4] = {load(real + j + 1024), load(real + j + 1280), load(real + j + 1536), load(real + j + 1792)};
        V bI[4] = {load(imag + j + 1024), load(imag + j + 1280), load(imag + j + 1536), load(imag + j + 1792)};
        butterfly(bR[0], bI[0], bR[1], bI[1], w9r, w9i);
        butterfly(bR[2], bI[2], bR[3], bI[3], w9r, w9i);
        butterfly(bR[0], bI[0], bR[2], bI[2], w10r0, w10i0);
        butterfly(bR[1], bI[1], bR[3], bI[3], w10r1, w10i1);

        // Stage 11: (P_k, P_k+4), imaginary outputs only.
        V low[4], high[4];
        for (int k = 0; k < 4; ++k) {
            const int column = j + 256 * k;
            const V t = tIm(factors(w11Re + column), factors(w11Im + column), bR[k], bI[k]);
            low[k] = add(aI[k], t);   // position j + 256k
            high[k] = sub(aI[k], t);  // position j + 256k + 1024
        }
        // The output step: every cross-fade reads its old tail before any
        // tail of this column is rewritten (and a tail rewritten here was
        // read at this column or an earlier one).
        for (int k = 0; k < 4; ++k) {
            const int position = j + 256 * k;
            if (position < overlap) {
                const V sum = add(mul(load(fadeIn + position), low[k]),
                                  mul(load(fadeOut + position), load(tail + position)));
                store(out + position, mul(sum, scale));
            } else {
                store(out + position, mul(low[k], scale));
            }
        }
        for (int k = 0; k < 4; ++k) {
            const int position = j + 256 * k + 1024;
            if (position < emitted) {
                store(out + position, mul(high[k], scale));
            } else {
                store(tail + (position - emitted), high[k]);  // unscaled
            }
        }
    }
}

}  // namespace

void fftSse2(const double* sourceImag, const double* sourceReal, const double* weights, double* imag,
             double* real, const double* wRe, const double* wIm) {
    firstPasses(sourceImag, sourceReal, weights, imag, real, wRe, wIm, nullptr, 10);
    lastPass(imag, real, wRe + 1023, wIm + 1023);
}

void fftSse2ToTime(const double* sourceImag, const double* sourceReal, const double* weights,
                   double* workImag, double* workReal, const double* wRe, const double* wIm,
                   const ZeroWeightGroups* zeros, const TimeOutput& to) {
    firstPasses(sourceImag, sourceReal, weights, workImag, workReal, wRe, wIm, zeros, 8);
    lastThreePassesToTime(workImag, workReal, wRe, wIm, to);
}

#else

void fftSse2(const double*, const double*, const double*, double*, double*, const double*,
             const double*) {}
void fftSse2ToTime(const double*, const double*, const double*, double*, double*, const double*,
                   const double*, const ZeroWeightGroups*, const TimeOutput&) {}

#endif

}  // namespace aurelune
