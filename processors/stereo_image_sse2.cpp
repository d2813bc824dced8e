#include "processors/stereo_image_sse2.h"

#include <cmath>

#include "spectral/fft.h"
#include "spectral/finite_values.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace {

constexpr double kThreshold = 1e-9;

using V = __m128d;

inline V add(V a, V b) { return _mm_add_pd(a, b); }
inline V sub(V a, V b) { return _mm_sub_pd(a, b); }
inline V mul(V a, V b) { return _mm_mul_pd(a, b); }
inline V div(V a, V b) { return _mm_div_pd(a, b); }
inline V splat(double x) { return _mm_set1_pd(x); }
inline V magnitude(V re, V im) { return _mm_sqrt_pd(add(mul(re, re), mul(im, im))); }
inline V absolute(V x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
inline V atLeast(V x, V y) { return _mm_cmpge_pd(x, y); }  // x >= y
inline V greater(V x, V y) { return _mm_cmpgt_pd(x, y); }  // x > y
inline V less(V x, V y) { return _mm_cmplt_pd(x, y); }     // x < y
// mask ? whenTrue : whenFalse, lane by lane.
inline V select(V mask, V whenTrue, V whenFalse) {
    return _mm_or_pd(_mm_and_pd(mask, whenTrue), _mm_andnot_pd(mask, whenFalse));
}

struct Stages {
    bool phase, width, angle, mono;
    // The phase stage at p = 0 exactly on finite spectra: both channels take
    // 1*X + 0*channel, which is X itself up to the sign of a zero, so both new
    // magnitudes are |X|, and |X| is the input mid's magnitude c wherever X is
    // the mid. The roots are shared instead of taken again (same bits).
    bool phaseToReference;
};

// One group of two bins; `lowerHalf` says which rotation the bins take.
// With kMeasure, writes each bin's four statistic terms (0.0 where the plain
// code adds nothing); without, the work that only feeds them is left out.
template <bool kMeasure>
inline void twoBins(const StereoImageParameters& pr, const Stages& on, V cosTheta, V sinTheta,
                    bool lowerHalf, double* lRe, double* lIm, double* rRe, double* rIm,
                    double* termInCancel, double* termOutCancel, double* termInDiff,
                    double* termOutDiff) {
    // Halving is exact, so x * 0.5 gives the bits of x / 2 and spares the divider.
    const V zero = splat(0.0), one = splat(1.0), half = splat(0.5);
    const V threshold = splat(kThreshold);

    V Lr = _mm_loadu_pd(lRe), Li = _mm_loadu_pd(lIm);
    V Rr = _mm_loadu_pd(rRe), Ri = _mm_loadu_pd(rIm);

    // A: input measurements.
    const V Mr = mul(add(Lr, Rr), half);
    const V Mi = mul(add(Li, Ri), half);
    const V a = magnitude(Lr, Li);
    const V b = magnitude(Rr, Ri);
    const V c = magnitude(Mr, Mi);
    const V cOk = atLeast(c, threshold);
    const V rho = select(cOk, mul(div(add(a, b), c), half), splat(6.0));
    if constexpr (kMeasure) _mm_storeu_pd(termInCancel, select(cOk, sub(one, div(one, rho)), zero));

    // B: phase.
    if (on.phase) {
        const V p = splat(pr.phase);
        const V farApart = greater(rho, splat(4.0));
        V Xr = Mr, Xi = Mi;
        // Bins near opposite phase are rare in music: the reference that leans on
        // the left channel is worked out only when one of the two needs it.
        const bool anyFarApart = _mm_movemask_pd(farApart) != 0;
        if (anyFarApart) {
            V u = mul(sub(rho, splat(4.0)), half);
            u = select(greater(u, one), one, u);
            const V oneMinusU = sub(one, u);
            const V Pr = add(mul(oneMinusU, Mr), mul(u, Lr));
            const V Pi = add(mul(oneMinusU, Mi), mul(u, Li));
            const V pMagnitude = magnitude(Pr, Pi);
            const V pOk = atLeast(pMagnitude, threshold);
            const V toMid = div(c, pMagnitude);
            const V blendRe = add(mul(oneMinusU, Pr), mul(u, Lr));
            const V blendIm = add(mul(oneMinusU, Pi), mul(u, Li));
            Xr = select(farApart, select(pOk, mul(Pr, toMid), blendRe), Mr);
            Xi = select(farApart, select(pOk, mul(Pi, toMid), blendIm), Mi);
        }

        const V oneMinusP = sub(one, p);
        Lr = add(mul(oneMinusP, Xr), mul(p, Lr));
        Li = add(mul(oneMinusP, Xi), mul(p, Li));
        V newA;
        if (on.phaseToReference) {
            newA = anyFarApart ? magnitude(Xr, Xi) : c;
        } else {
            newA = magnitude(Lr, Li);
        }
        const V aOk = atLeast(newA, threshold);
        const V restoreA = div(a, newA);
        Lr = select(aOk, mul(Lr, restoreA), Lr);
        Li = select(aOk, mul(Li, restoreA), Li);

        Rr = add(mul(oneMinusP, Xr), mul(p, Rr));
        Ri = add(mul(oneMinusP, Xi), mul(p, Ri));
        const V newB = on.phaseToReference ? newA : magnitude(Rr, Ri);
        const V bOk = atLeast(newB, threshold);
        const V restoreB = div(b, newB);
        Rr = select(bOk, mul(Rr, restoreB), Rr);
        Ri = select(bOk, mul(Ri, restoreB), Ri);
    }

    // C: input level difference, then width.
    const V S = add(a, b);
    const V sOk = atLeast(S, threshold);
    const V D = select(sOk, div(absolute(sub(a, b)), S), zero);
    if constexpr (kMeasure) _mm_storeu_pd(termInDiff, D);
    if (on.width) {
        const V w = splat(pr.width);
        V Dw = mul(D, w);
        Dw = select(greater(Dw, one), one, Dw);
        V T;
        if (pr.width > 1) {
            const V q = sub(one, div(sub(one, D), w));
            T = mul(Dw, add(sub(one, Dw), q));
        } else {
            T = Dw;
        }
        const V halfS = mul(S, half);
        const V louder = mul(halfS, add(one, T));
        const V quieter = mul(halfS, sub(one, T));
        const V leftLouder = atLeast(a, b);
        const V leftTarget = select(leftLouder, louder, quieter);
        const V rightTarget = select(leftLouder, quieter, louder);
        const V aOk = atLeast(a, threshold);
        const V bOk = atLeast(b, threshold);
        const V leftScale = div(leftTarget, a);
        const V rightScale = div(rightTarget, b);
        Lr = select(aOk, mul(Lr, leftScale), Lr);
        Li = select(aOk, mul(Li, leftScale), Li);
        Rr = select(bOk, mul(Rr, rightScale), Rr);
        Ri = select(bOk, mul(Ri, rightScale), Ri);
    }

    // D: processed level difference.
    const V a2 = magnitude(Lr, Li);
    const V b2 = magnitude(Rr, Ri);
    const V S2 = add(a2, b2);
    if constexpr (kMeasure) {
        _mm_storeu_pd(termOutDiff, select(atLeast(S2, threshold), div(absolute(sub(a2, b2)), S2), zero));
    }

    // E: rotate the right channel.
    if (on.angle) {
        const V re = Rr, im = Ri;
        if (lowerHalf) {
            Rr = add(mul(re, cosTheta), mul(im, sinTheta));
            Ri = sub(mul(im, cosTheta), mul(re, sinTheta));
        } else {
            Rr = sub(mul(re, cosTheta), mul(im, sinTheta));
            Ri = add(mul(im, cosTheta), mul(re, sinTheta));
        }
    }

    // F: processed cancellation.
    if constexpr (kMeasure) {
        const V M3r = mul(add(Lr, Rr), half);
        const V M3i = mul(add(Li, Ri), half);
        const V c3 = magnitude(M3r, M3i);
        const V rho3 = mul(div(S2, c3), half);
        const V silentMid = select(atLeast(a2, threshold), one, zero);
        _mm_storeu_pd(termOutCancel, select(atLeast(c3, threshold), sub(one, div(one, rho3)), silentMid));
    }

    // G: mono or stereo only.
    if (on.mono) {
        const double m = pr.monoOrStereo;
        const V n = select(less(a2, b2), a2, b2);
        V leftFactor, rightFactor;
        if (m > 0) {
            const V x = mul(splat(m), n);
            leftFactor = div(sub(a2, x), a2);
            rightFactor = div(sub(b2, x), b2);
        } else {
            const V keep = splat(1 + m);
            leftFactor = div(add(n, mul(sub(a2, n), keep)), a2);
            rightFactor = div(add(n, mul(sub(b2, n), keep)), b2);
        }
        leftFactor = select(atLeast(a2, threshold), leftFactor, one);
        rightFactor = select(atLeast(b2, threshold), rightFactor, one);
        Lr = mul(leftFactor, Lr);
        Li = mul(leftFactor, Li);
        Rr = mul(rightFactor, Rr);
        Ri = mul(rightFactor, Ri);
    }

    _mm_storeu_pd(lRe, Lr);
    _mm_storeu_pd(lIm, Li);
    _mm_storeu_pd(rRe, Rr);
    _mm_storeu_pd(rIm, Ri);
}

}  // namespace

namespace {

template <bool kMeasure>
StereoImageStatistics allBins(const StereoImageParameters& parameters, double* lRe, double* lIm,
                              double* rRe, double* rIm, int bins) {
    const double p = parameters.phase, w = parameters.width;
    const double e = parameters.angle, m = parameters.monoOrStereo;
    const double theta = e * kPi;
    const V cosTheta = splat(std::cos(theta));
    const V sinTheta = splat(std::sin(theta));
    const bool phaseOn = p <= 0.991 || p >= 1.009;
    const Stages on{phaseOn, w <= 0.991 || w >= 1.009, e <= -0.01 || e >= 0.01, m <= -0.01 || m >= 0.01,
                    phaseOn && p == 0.0 && allFinite(lRe, bins) && allFinite(lIm, bins) &&
                        allFinite(rRe, bins) && allFinite(rIm, bins)};

    // The sums are formed in bin order, one term after another, as the bins
    // go by.
    double sumInCancel = 0.0, sumOutCancel = 0.0, sumInDiff = 0.0, sumOutDiff = 0.0;
    alignas(16) double inCancel[2], outCancel[2], inDiff[2], outDiff[2];
    const int halfBins = bins / 2;
    for (int k = 0; k < bins; k += 2) {
        twoBins<kMeasure>(parameters, on, cosTheta, sinTheta, k < halfBins, lRe + k, lIm + k, rRe + k,
                          rIm + k, inCancel, outCancel, inDiff, outDiff);
        if constexpr (kMeasure) {
            for (int q = 0; q < 2; ++q) {
                sumInCancel = sumInCancel + inCancel[q];
                sumOutCancel = sumOutCancel + outCancel[q];
                sumInDiff = sumInDiff + inDiff[q];
                sumOutDiff = sumOutDiff + outDiff[q];
            }
        }
    }
    return {sumInCancel / bins, sumOutCancel / bins, sumInDiff / bins, sumOutDiff / bins};
}

}  // namespace

StereoImageStatistics transformStereoImageSse2(const StereoImageParameters& parameters, double* lRe,
                                               double* lIm, double* rRe, double* rIm, int bins,
                                               bool measure) {
    return measure ? allBins<true>(parameters, lRe, lIm, rRe, rIm, bins)
                   : allBins<false>(parameters, lRe, lIm, rRe, rIm, bins);
}

#else

StereoImageStatistics transformStereoImageSse2(const StereoImageParameters&, double*, double*,
                                               double*, double*, int, bool) {
    return {};
}

#endif

}  // namespace aurelune
