#pragma once
// The stereo image transform over groups of bins held in the lanes of a
// vector, written once for every vector level. Each lane runs the very
// operations of the plain per-bin code (transformStereoImage); where the
// plain code branches, both sides are computed and the lane keeps the side
// it would have taken. The four statistics are summed bin by bin in bin
// order, as the plain code sums them, so every result is identical to the
// bit.
//
// Included only by the files of the levels (processors/stereo_image_sse2.cpp,
// processors/stereo_image_avx2.cpp), each of which compiles it for its own
// instruction set; everything here has internal linkage, so the levels'
// copies never meet. `Ops` is the level's vector:
//   V, kLanes                      the vector of doubles and its lane count
//   load, store                    unaligned, kLanes doubles
//   add, sub, mul, div, sqrt, splat, absolute
//   atLeast, greater, less         lane masks of >=, >, <
//   select(mask, whenTrue, whenFalse), any(mask)
//   allFinite                      the level's own finiteness check

#include <cmath>

#include "processors/stereo_image_processor.h"
#include "spectral/fft.h"
#include "spectral/finite_values.h"

namespace aurelune {
namespace {

constexpr double kThreshold = 1e-9;

// |z| = sqrt(re * re + im * im), lane by lane.
template <class Ops>
__attribute__((always_inline)) inline typename Ops::V magnitudeOf(typename Ops::V re, typename Ops::V im) {
    return Ops::sqrt(Ops::add(Ops::mul(re, re), Ops::mul(im, im)));
}

struct Stages {
    bool phase, width, angle, mono;
    // The phase stage at p = 0 exactly on finite spectra: both channels take
    // 1*X + 0*channel, which is X itself up to the sign of a zero, so both new
    // magnitudes are |X|, and |X| is the input mid's magnitude c wherever X is
    // the mid. The roots are shared instead of taken again (same bits).
    bool phaseToReference;
};

// One group of Ops::kLanes bins; `lowerHalf` says which rotation the bins take.
// With kMeasure, writes each bin's four statistic terms (0.0 where the plain
// code adds nothing); without, the work that only feeds them is left out.
template <class Ops, bool kMeasure>
__attribute__((always_inline)) inline void binGroup(const StereoImageParameters& pr, const Stages& on,
                                                    typename Ops::V cosTheta, typename Ops::V sinTheta,
                                                    bool lowerHalf, double* lRe, double* lIm, double* rRe,
                                                    double* rIm, double* termInCancel, double* termOutCancel,
                                                    double* termInDiff, double* termOutDiff) {
    using V = typename Ops::V;
    // Halving is exact, so x * 0.5 gives the bits of x / 2 and spares the divider.
    const V zero = Ops::splat(0.0), one = Ops::splat(1.0), half = Ops::splat(0.5);
    const V threshold = Ops::splat(kThreshold);

    V Lr = Ops::load(lRe), Li = Ops::load(lIm);
    V Rr = Ops::load(rRe), Ri = Ops::load(rIm);

    // A: input measurements.
    const V Mr = Ops::mul(Ops::add(Lr, Rr), half);
    const V Mi = Ops::mul(Ops::add(Li, Ri), half);
    const V a = magnitudeOf<Ops>(Lr, Li);
    const V b = magnitudeOf<Ops>(Rr, Ri);
    const V c = magnitudeOf<Ops>(Mr, Mi);
    const V cOk = Ops::atLeast(c, threshold);
    const V rho = Ops::select(cOk, Ops::mul(Ops::div(Ops::add(a, b), c), half), Ops::splat(6.0));
    if constexpr (kMeasure)
        Ops::store(termInCancel, Ops::select(cOk, Ops::sub(one, Ops::div(one, rho)), zero));

    // B: phase.
    if (on.phase) {
        const V p = Ops::splat(pr.phase);
        const V farApart = Ops::greater(rho, Ops::splat(4.0));
        V Xr = Mr, Xi = Mi;
        // Bins near opposite phase are rare in music: the reference that leans on
        // the left channel is worked out only when one of the group needs it.
        const bool anyFarApart = Ops::any(farApart);
        if (anyFarApart) {
            V u = Ops::mul(Ops::sub(rho, Ops::splat(4.0)), half);
            u = Ops::select(Ops::greater(u, one), one, u);
            const V oneMinusU = Ops::sub(one, u);
            const V Pr = Ops::add(Ops::mul(oneMinusU, Mr), Ops::mul(u, Lr));
            const V Pi = Ops::add(Ops::mul(oneMinusU, Mi), Ops::mul(u, Li));
            const V pMagnitude = magnitudeOf<Ops>(Pr, Pi);
            const V pOk = Ops::atLeast(pMagnitude, threshold);
            const V toMid = Ops::div(c, pMagnitude);
            const V blendRe = Ops::add(Ops::mul(oneMinusU, Pr), Ops::mul(u, Lr));
            const V blendIm = Ops::add(Ops::mul(oneMinusU, Pi), Ops::mul(u, Li));
            Xr = Ops::select(farApart, Ops::select(pOk, Ops::mul(Pr, toMid), blendRe), Mr);
            Xi = Ops::select(farApart, Ops::select(pOk, Ops::mul(Pi, toMid), blendIm), Mi);
        }

        const V oneMinusP = Ops::sub(one, p);
        Lr = Ops::add(Ops::mul(oneMinusP, Xr), Ops::mul(p, Lr));
        Li = Ops::add(Ops::mul(oneMinusP, Xi), Ops::mul(p, Li));
        V newA;
        if (on.phaseToReference) {
            newA = anyFarApart ? magnitudeOf<Ops>(Xr, Xi) : c;
        } else {
            newA = magnitudeOf<Ops>(Lr, Li);
        }
        const V aOk = Ops::atLeast(newA, threshold);
        const V restoreA = Ops::div(a, newA);
        Lr = Ops::select(aOk, Ops::mul(Lr, restoreA), Lr);
        Li = Ops::select(aOk, Ops::mul(Li, restoreA), Li);

        Rr = Ops::add(Ops::mul(oneMinusP, Xr), Ops::mul(p, Rr));
        Ri = Ops::add(Ops::mul(oneMinusP, Xi), Ops::mul(p, Ri));
        const V newB = on.phaseToReference ? newA : magnitudeOf<Ops>(Rr, Ri);
        const V bOk = Ops::atLeast(newB, threshold);
        const V restoreB = Ops::div(b, newB);
        Rr = Ops::select(bOk, Ops::mul(Rr, restoreB), Rr);
        Ri = Ops::select(bOk, Ops::mul(Ri, restoreB), Ri);
    }

    // C: input level difference, then width.
    const V S = Ops::add(a, b);
    const V sOk = Ops::atLeast(S, threshold);
    const V D = Ops::select(sOk, Ops::div(Ops::absolute(Ops::sub(a, b)), S), zero);
    if constexpr (kMeasure) Ops::store(termInDiff, D);
    if (on.width) {
        const V w = Ops::splat(pr.width);
        V Dw = Ops::mul(D, w);
        Dw = Ops::select(Ops::greater(Dw, one), one, Dw);
        V T;
        if (pr.width > 1) {
            const V q = Ops::sub(one, Ops::div(Ops::sub(one, D), w));
            T = Ops::mul(Dw, Ops::add(Ops::sub(one, Dw), q));
        } else {
            T = Dw;
        }
        const V halfS = Ops::mul(S, half);
        const V louder = Ops::mul(halfS, Ops::add(one, T));
        const V quieter = Ops::mul(halfS, Ops::sub(one, T));
        const V leftLouder = Ops::atLeast(a, b);
        const V leftTarget = Ops::select(leftLouder, louder, quieter);
        const V rightTarget = Ops::select(leftLouder, quieter, louder);
        const V aOk = Ops::atLeast(a, threshold);
        const V bOk = Ops::atLeast(b, threshold);
        const V leftScale = Ops::div(leftTarget, a);
        const V rightScale = Ops::div(rightTarget, b);
        Lr = Ops::select(aOk, Ops::mul(Lr, leftScale), Lr);
        Li = Ops::select(aOk, Ops::mul(Li, leftScale), Li);
        Rr = Ops::select(bOk, Ops::mul(Rr, rightScale), Rr);
        Ri = Ops::select(bOk, Ops::mul(Ri, rightScale), Ri);
    }

    // D: processed level difference.
    const V a2 = magnitudeOf<Ops>(Lr, Li);
    const V b2 = magnitudeOf<Ops>(Rr, Ri);
    const V S2 = Ops::add(a2, b2);
    if constexpr (kMeasure) {
        Ops::store(termOutDiff, Ops::select(Ops::atLeast(S2, threshold),
                                            Ops::div(Ops::absolute(Ops::sub(a2, b2)), S2), zero));
    }

    // E: rotate the right channel.
    if (on.angle) {
        const V re = Rr, im = Ri;
        if (lowerHalf) {
            Rr = Ops::add(Ops::mul(re, cosTheta), Ops::mul(im, sinTheta));
            Ri = Ops::sub(Ops::mul(im, cosTheta), Ops::mul(re, sinTheta));
        } else {
            Rr = Ops::sub(Ops::mul(re, cosTheta), Ops::mul(im, sinTheta));
            Ri = Ops::add(Ops::mul(im, cosTheta), Ops::mul(re, sinTheta));
        }
    }

    // F: processed cancellation.
    if constexpr (kMeasure) {
        const V M3r = Ops::mul(Ops::add(Lr, Rr), half);
        const V M3i = Ops::mul(Ops::add(Li, Ri), half);
        const V c3 = magnitudeOf<Ops>(M3r, M3i);
        const V rho3 = Ops::mul(Ops::div(S2, c3), half);
        const V silentMid = Ops::select(Ops::atLeast(a2, threshold), one, zero);
        Ops::store(termOutCancel,
                   Ops::select(Ops::atLeast(c3, threshold), Ops::sub(one, Ops::div(one, rho3)), silentMid));
    }

    // G: mono or stereo only.
    if (on.mono) {
        const double m = pr.monoOrStereo;
        const V n = Ops::select(Ops::less(a2, b2), a2, b2);
        V leftFactor, rightFactor;
        if (m > 0) {
            const V x = Ops::mul(Ops::splat(m), n);
            leftFactor = Ops::div(Ops::sub(a2, x), a2);
            rightFactor = Ops::div(Ops::sub(b2, x), b2);
        } else {
            const V keep = Ops::splat(1 + m);
            leftFactor = Ops::div(Ops::add(n, Ops::mul(Ops::sub(a2, n), keep)), a2);
            rightFactor = Ops::div(Ops::add(n, Ops::mul(Ops::sub(b2, n), keep)), b2);
        }
        leftFactor = Ops::select(Ops::atLeast(a2, threshold), leftFactor, one);
        rightFactor = Ops::select(Ops::atLeast(b2, threshold), rightFactor, one);
        Lr = Ops::mul(leftFactor, Lr);
        Li = Ops::mul(leftFactor, Li);
        Rr = Ops::mul(rightFactor, Rr);
        Ri = Ops::mul(rightFactor, Ri);
    }

    Ops::store(lRe, Lr);
    Ops::store(lIm, Li);
    Ops::store(rRe, Rr);
    Ops::store(rIm, Ri);
}

template <class Ops, bool kMeasure>
StereoImageStatistics allBins(const StereoImageParameters& parameters, double* lRe, double* lIm, double* rRe,
                              double* rIm, int bins) {
    using V = typename Ops::V;
    constexpr int kLanes = Ops::kLanes;
    const double p = parameters.phase, w = parameters.width;
    const double e = parameters.angle, m = parameters.monoOrStereo;
    const double theta = e * kPi;
    const V cosTheta = Ops::splat(std::cos(theta));
    const V sinTheta = Ops::splat(std::sin(theta));
    const bool phaseOn = p <= 0.991 || p >= 1.009;
    const Stages on{phaseOn, w <= 0.991 || w >= 1.009, e <= -0.01 || e >= 0.01, m <= -0.01 || m >= 0.01,
                    phaseOn && p == 0.0 && Ops::allFinite(lRe, bins) && Ops::allFinite(lIm, bins) &&
                        Ops::allFinite(rRe, bins) && Ops::allFinite(rIm, bins)};

    // The sums are formed in bin order, one term after another, as the bins
    // go by.
    double sumInCancel = 0.0, sumOutCancel = 0.0, sumInDiff = 0.0, sumOutDiff = 0.0;
    alignas(32) double inCancel[kLanes], outCancel[kLanes], inDiff[kLanes], outDiff[kLanes];
    const int halfBins = bins / 2;
    for (int k = 0; k < bins; k += kLanes) {
        binGroup<Ops, kMeasure>(parameters, on, cosTheta, sinTheta, k < halfBins, lRe + k, lIm + k, rRe + k,
                                rIm + k, inCancel, outCancel, inDiff, outDiff);
        if constexpr (kMeasure) {
            for (int q = 0; q < kLanes; ++q) {
                sumInCancel = sumInCancel + inCancel[q];
                sumOutCancel = sumOutCancel + outCancel[q];
                sumInDiff = sumInDiff + inDiff[q];
                sumOutDiff = sumOutDiff + outDiff[q];
            }
        }
    }
    return {sumInCancel / bins, sumOutCancel / bins, sumInDiff / bins, sumOutDiff / bins};
}

// transformStereoImage for a bin count that is a multiple of 2 * Ops::kLanes.
template <class Ops>
StereoImageStatistics transformStereoImageLanes(const StereoImageParameters& parameters, double* lRe,
                                                double* lIm, double* rRe, double* rIm, int bins,
                                                bool measure) {
    return measure ? allBins<Ops, true>(parameters, lRe, lIm, rRe, rIm, bins)
                   : allBins<Ops, false>(parameters, lRe, lIm, rRe, rIm, bins);
}

}  // namespace
}  // namespace aurelune
