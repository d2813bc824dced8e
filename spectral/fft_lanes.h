#pragma once
// The passes of the 2048-point transform over the lanes of a vector, written
// once for every vector level. Every butterfly performs the same
// multiplications, additions and subtractions, in the same order, as the
// plain transform; only which butterflies share a vector and the order in
// which independent butterflies run differ, so the results are identical to
// the bit. No fused multiply-add.
//
// Included only by the files of the levels (spectral/fft_sse2.cpp,
// spectral/fft_avx2.cpp), each of which compiles it for its own instruction
// set and adds the bit-reversal permutation with the first two passes, whose
// shuffles are its own; everything here has internal linkage. `Ops` is the
// level's vector:
//   V, kLanes            the vector of doubles and its lane count
//   load, store          unaligned, kLanes doubles of the transform's arrays
//   factors              kLanes twiddle factors of the stage table
//   kParksBetweenPasses  whether the fused passes park a value in memory
//                        (where the registers are too few to hold a column)
//   add, sub, mul, splat

#include "spectral/fft.h"

namespace aurelune {
namespace {

constexpr int kN = 2048;

// t = w * b; b' = a - t; a' = a + t, lane by lane, in the order the plain
// butterfly uses.
template <class Ops, class V>
__attribute__((always_inline)) inline void butterfly(V& aRe, V& aIm, V& bRe, V& bIm, V wr, V wi) {
    const V tr = Ops::sub(Ops::mul(wr, bRe), Ops::mul(wi, bIm));
    const V ti = Ops::add(Ops::mul(wr, bIm), Ops::mul(wi, bRe));
    bRe = Ops::sub(aRe, tr);
    bIm = Ops::sub(aIm, ti);
    aRe = Ops::add(aRe, tr);
    aIm = Ops::add(aIm, ti);
}

// The imaginary part of t = w * b, as the butterfly forms it.
template <class Ops, class V>
__attribute__((always_inline)) inline V tIm(V wr, V wi, V bR, V bI) {
    return Ops::add(Ops::mul(wr, bI), Ops::mul(wi, bR));
}

// The first two passes of one step of the permutation: x0 ... x3 hold bins
// r, r + 1024, r + 512 and r + 1536 of kLanes consecutive r (weighted, where
// the copy is weighted). Stage 1: (0, 1) and (2, 3). Stage 2: (0, 2) with
// column 0, (1, 3) with column 1.
template <class Ops, class V>
__attribute__((always_inline)) inline void firstTwoPasses(V (&re)[4], V (&im)[4], const V (&w)[6]) {
    butterfly<Ops>(re[0], im[0], re[1], im[1], w[0], w[1]);
    butterfly<Ops>(re[2], im[2], re[3], im[3], w[0], w[1]);
    butterfly<Ops>(re[0], im[0], re[2], im[2], w[2], w[3]);
    butterfly<Ops>(re[1], im[1], re[3], im[3], w[4], w[5]);
}

// Loads x0 ... x3 for firstTwoPasses: bins r, r + 1024, r + 512, r + 1536,
// times their weights where the copy is weighted. A real input (null
// imaginary source, unweighted only) has +0.0 imaginary parts.
template <class Ops, bool kWeighted, class V>
__attribute__((always_inline)) inline void loadPartners(const double* inRe, const double* inIm,
                                                        const double* weights, int r, V (&re)[4],
                                                        V (&im)[4]) {
    // Written out value by value: loops over arrays of vectors would keep
    // them in memory in the 32-bit build.
    re[0] = Ops::load(inRe + r);
    re[1] = Ops::load(inRe + r + 1024);
    re[2] = Ops::load(inRe + r + 512);
    re[3] = Ops::load(inRe + r + 1536);
    const V zero = Ops::splat(0.0);
    im[0] = im[1] = im[2] = im[3] = zero;
    if (inIm) {
        im[0] = Ops::load(inIm + r);
        im[1] = Ops::load(inIm + r + 1024);
        im[2] = Ops::load(inIm + r + 512);
        im[3] = Ops::load(inIm + r + 1536);
    }
    if constexpr (kWeighted) {
        // value * weight, as the weighted copy of the spectrum holds it.
        const V w0 = Ops::load(weights + r), w1 = Ops::load(weights + r + 1024);
        const V w2 = Ops::load(weights + r + 512), w3 = Ops::load(weights + r + 1536);
        re[0] = Ops::mul(re[0], w0);
        im[0] = Ops::mul(im[0], w0);
        re[1] = Ops::mul(re[1], w1);
        im[1] = Ops::mul(im[1], w1);
        re[2] = Ops::mul(re[2], w2);
        im[2] = Ops::mul(im[2], w2);
        re[3] = Ops::mul(re[3], w3);
        im[3] = Ops::mul(im[3], w3);
    }
}

// Passes s and s + 1 together (half = 2^(s-1) >= 4): each column j of a
// group of 4*half positions runs its two stage-s butterflies, then its two
// stage-(s+1) butterflies, with the values held in registers.
template <class Ops>
void twoPasses(double* imag, double* real, int first, int length, int half, const double* w1Re,
               const double* w1Im, const double* w2Re, const double* w2Im, const bool* zeroGroups) {
    using V = typename Ops::V;
    const int span = 4 * half;
    for (int group = first; group < first + length; group += span) {
        if (zeroGroups && zeroGroups[group / span]) continue;  // zeros stay zeros
        double* r0 = real + group;
        double* i0 = imag + group;
        for (int j = 0; j < half; j += Ops::kLanes) {
            if constexpr (Ops::kParksBetweenPasses) {
                // Too few registers for the column's four values and the
                // butterflies' temporaries: the second value waits in its
                // own place between the passes instead of being spilled.
                V aR = Ops::load(r0 + j), aI = Ops::load(i0 + j);
                V bR = Ops::load(r0 + j + half), bI = Ops::load(i0 + j + half);
                butterfly<Ops>(aR, aI, bR, bI, Ops::factors(w1Re + j), Ops::factors(w1Im + j));
                Ops::store(r0 + j + half, bR);
                Ops::store(i0 + j + half, bI);
                V cR = Ops::load(r0 + j + 2 * half), cI = Ops::load(i0 + j + 2 * half);
                V dR = Ops::load(r0 + j + 3 * half), dI = Ops::load(i0 + j + 3 * half);
                butterfly<Ops>(cR, cI, dR, dI, Ops::factors(w1Re + j), Ops::factors(w1Im + j));
                butterfly<Ops>(aR, aI, cR, cI, Ops::factors(w2Re + j), Ops::factors(w2Im + j));
                Ops::store(r0 + j, aR);
                Ops::store(i0 + j, aI);
                Ops::store(r0 + j + 2 * half, cR);
                Ops::store(i0 + j + 2 * half, cI);
                bR = Ops::load(r0 + j + half);
                bI = Ops::load(i0 + j + half);
                butterfly<Ops>(bR, bI, dR, dI, Ops::factors(w2Re + j + half), Ops::factors(w2Im + j + half));
                Ops::store(r0 + j + half, bR);
                Ops::store(i0 + j + half, bI);
                Ops::store(r0 + j + 3 * half, dR);
                Ops::store(i0 + j + 3 * half, dI);
            } else {
                V aR = Ops::load(r0 + j), aI = Ops::load(i0 + j);
                V bR = Ops::load(r0 + j + half), bI = Ops::load(i0 + j + half);
                V cR = Ops::load(r0 + j + 2 * half), cI = Ops::load(i0 + j + 2 * half);
                V dR = Ops::load(r0 + j + 3 * half), dI = Ops::load(i0 + j + 3 * half);
                const V wr = Ops::factors(w1Re + j), wi = Ops::factors(w1Im + j);
                butterfly<Ops>(aR, aI, bR, bI, wr, wi);
                butterfly<Ops>(cR, cI, dR, dI, wr, wi);
                butterfly<Ops>(aR, aI, cR, cI, Ops::factors(w2Re + j), Ops::factors(w2Im + j));
                butterfly<Ops>(bR, bI, dR, dI, Ops::factors(w2Re + j + half), Ops::factors(w2Im + j + half));
                Ops::store(r0 + j, aR);
                Ops::store(i0 + j, aI);
                Ops::store(r0 + j + half, bR);
                Ops::store(i0 + j + half, bI);
                Ops::store(r0 + j + 2 * half, cR);
                Ops::store(i0 + j + 2 * half, cI);
                Ops::store(r0 + j + 3 * half, dR);
                Ops::store(i0 + j + 3 * half, dI);
            }
        }
    }
}

// The last pass on its own: one group of 2048, half = 1024.
template <class Ops>
void lastPass(double* imag, double* real, const double* wRe, const double* wIm) {
    using V = typename Ops::V;
    constexpr int half = kN / 2;
    for (int j = 0; j < half; j += Ops::kLanes) {
        V aR = Ops::load(real + j), aI = Ops::load(imag + j);
        V bR = Ops::load(real + j + half), bI = Ops::load(imag + j + half);
        butterfly<Ops>(aR, aI, bR, bI, Ops::factors(wRe + j), Ops::factors(wIm + j));
        Ops::store(real + j, aR);
        Ops::store(imag + j, aI);
        Ops::store(real + j + half, bR);
        Ops::store(imag + j + half, bI);
    }
}

// Stages 3 ... lastStage (8 or 10) once the permutation and the first two
// passes are done. Stages 3 ... 10 never mix the two halves of the array:
// each half runs them all while it sits in the first-level cache.
template <class Ops>
void middlePasses(double* imag, double* real, const double* wRe, const double* wIm,
                  const ZeroWeightGroups* zeros, int lastStage) {
    // Stages 3+4, 5+6, 7+8 (and 9+10, for the full transform, which skips nothing).
    const bool* zeroGroups[4] = {nullptr, nullptr, nullptr, nullptr};
    if (zeros) {
        zeroGroups[0] = zeros->span16;
        zeroGroups[1] = zeros->span64;
        zeroGroups[2] = zeros->span256;
    }
    for (int first = 0; first < kN; first += kN / 2) {
        for (int s = 3; s < lastStage; s += 2) {
            const int half = 1 << (s - 1);
            twoPasses<Ops>(imag, real, first, kN / 2, half, wRe + half - 1, wIm + half - 1, wRe + 2 * half - 1,
                           wIm + 2 * half - 1, zeroGroups[(s - 3) / 2]);
        }
    }
}

// The level's bit-reversal permutation with the first two passes (its
// shuffles are its own), for weighted or unweighted sources:
//   (imag, real, sourceReal, sourceImag, weights, wRe, wIm, zeroSteps)
using Permutation = void (*)(double*, double*, const double*, const double*, const double*, const double*,
                             const double*, const bool*);

// The permutation and stages 1 ... lastStage (8 or 10).
template <class Ops, Permutation kWeighted, Permutation kUnweighted>
void firstPasses(const double* sourceImag, const double* sourceReal, const double* weights, double* imag,
                 double* real, const double* wRe, const double* wIm, const ZeroWeightGroups* zeros,
                 int lastStage) {
    if (weights) {
        kWeighted(imag, real, sourceReal, sourceImag, weights, wRe, wIm, zeros ? zeros->firstPasses : nullptr);
    } else {
        kUnweighted(imag, real, sourceReal, sourceImag, nullptr, wRe, wIm, nullptr);
    }
    middlePasses<Ops>(imag, real, wRe, wIm, zeros, lastStage);
}

// Stages 9, 10 and 11 of an inverse transform of the synthesis in one sweep,
// straight into its output step (see TimeOutput in spectral/fft.h; overlap a
// multiple of kLanes). Column j runs through the eight positions
// P_k = j + 256k. Only what the synthesis keeps is computed: the last pass
// yields the imaginary outputs, which need the imaginary parts of P0 ... P3
// and both parts of P4 ... P7 after stage 10; so stage 10 over P0 ... P3
// forms imaginary parts only, and stage 9 over (P0, P1) too (the real part of
// P0 is never used). Every value that is computed goes through exactly the
// operations of the full butterflies.
template <class Ops>
void lastThreePassesToTime(const double* imag, const double* real, const double* wRe, const double* wIm,
                           const TimeOutput& to) {
    using V = typename Ops::V;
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
    const V scale = Ops::splat(to.scale);
    for (int j = 0; j < 256; j += Ops::kLanes) {
        const V w9r = Ops::factors(w9Re + j), w9i = Ops::factors(w9Im + j);
        const V w10r0 = Ops::factors(w10Re + j), w10i0 = Ops::factors(w10Im + j);
        const V w10r1 = Ops::factors(w10Re + j + 256), w10i1 = Ops::factors(w10Im + j + 256);

        // Lower half, P0 ... P3: imaginary parts out of stage 10.
        V aI[4];
        {
            const V p0I = Ops::load(imag + j);
            const V p1R = Ops::load(real + j + 256), p1I = Ops::load(imag + j + 256);
            V p2R = Ops::load(real + j + 512), p2I = Ops::load(imag + j + 512);
            V p3R = Ops::load(real + j + 768), p3I = Ops::load(imag + j + 768);
            // Stage 9: (P0, P1) imaginary parts only, (P2, P3) whole.
            const V t01 = tIm<Ops>(w9r, w9i, p1R, p1I);
            const V q0I = Ops::add(p0I, t01);
            const V q1I = Ops::sub(p0I, t01);
            butterfly<Ops>(p2R, p2I, p3R, p3I, w9r, w9i);
            // Stage 10: (P0, P2) and (P1, P3), imaginary parts only.
            const V t02 = tIm<Ops>(w10r0, w10i0, p2R, p2I);
            const V t13 = tIm<Ops>(w10r1, w10i1, p3R, p3I);
            aI[0] = Ops::add(q0I, t02);
            aI[2] = Ops::sub(q0I, t02);
            aI[1] = Ops::add(q1I, t13);
            aI[3] = Ops::sub(q1I, t13);
        }
        // Upper half, P4 ... P7: stages 9 and 10 whole.
        V bR[4] = {Ops::load(real + j + 1024), Ops::load(real + j + 1280), Ops::load(real + j + 1536),
                   Ops::load(real + j + 1792)};
        V bI[4] = {Ops::load(imag + j + 1024), Ops::load(imag + j + 1280), Ops::load(imag + j + 1536),
                   Ops::load(imag + j + 1792)};
        butterfly<Ops>(bR[0], bI[0], bR[1], bI[1], w9r, w9i);
        butterfly<Ops>(bR[2], bI[2], bR[3], bI[3], w9r, w9i);
        butterfly<Ops>(bR[0], bI[0], bR[2], bI[2], w10r0, w10i0);
        butterfly<Ops>(bR[1], bI[1], bR[3], bI[3], w10r1, w10i1);

        // Stage 11: (P_k, P_k+4), imaginary outputs only.
        V low[4], high[4];
        for (int k = 0; k < 4; ++k) {
            const int column = j + 256 * k;
            const V t = tIm<Ops>(Ops::factors(w11Re + column), Ops::factors(w11Im + column), bR[k], bI[k]);
            low[k] = Ops::add(aI[k], t);   // position j + 256k
            high[k] = Ops::sub(aI[k], t);  // position j + 256k + 1024
        }
        // The output step: every cross-fade reads its old tail before any
        // tail of this column is rewritten (and a tail rewritten here was
        // read at this column or an earlier one).
        for (int k = 0; k < 4; ++k) {
            const int position = j + 256 * k;
            if (position < overlap) {
                const V sum = Ops::add(Ops::mul(Ops::load(fadeIn + position), low[k]),
                                       Ops::mul(Ops::load(fadeOut + position), Ops::load(tail + position)));
                Ops::store(out + position, Ops::mul(sum, scale));
            } else {
                Ops::store(out + position, Ops::mul(low[k], scale));
            }
        }
        for (int k = 0; k < 4; ++k) {
            const int position = j + 256 * k + 1024;
            if (position < emitted) {
                Ops::store(out + position, Ops::mul(high[k], scale));
            } else {
                Ops::store(tail + (position - emitted), high[k]);  // unscaled
            }
        }
    }
}

// The level's transform (as fftWeighted) and its inverse into the synthesis
// output (as fftToTime, spectral/fft.h).
template <class Ops, Permutation kWeighted, Permutation kUnweighted>
void transformWith(const double* sourceImag, const double* sourceReal, const double* weights, double* imag,
                   double* real, const double* wRe, const double* wIm) {
    firstPasses<Ops, kWeighted, kUnweighted>(sourceImag, sourceReal, weights, imag, real, wRe, wIm, nullptr, 10);
    lastPass<Ops>(imag, real, wRe + 1023, wIm + 1023);
}

template <class Ops, Permutation kWeighted, Permutation kUnweighted>
void transformToTimeWith(const double* sourceImag, const double* sourceReal, const double* weights,
                         double* workImag, double* workReal, const double* wRe, const double* wIm,
                         const ZeroWeightGroups* zeros, const TimeOutput& to) {
    firstPasses<Ops, kWeighted, kUnweighted>(sourceImag, sourceReal, weights, workImag, workReal, wRe, wIm, zeros, 8);
    lastThreePassesToTime<Ops>(workImag, workReal, wRe, wIm, to);
}

}  // namespace
}  // namespace aurelune
