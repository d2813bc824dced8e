/*
 * Changes how the two channels of a block relate, one frequency bin at a time. The block step
 * analyzes frames into four spectrum arrays, has the kernel table's function transform them in
 * place, and synthesizes from the same arrays, so the order of its calls matters. The plain
 * transform takes magnitudes twice: the input ones steer the phase and width stages, and those
 * taken after width serve the statistics and the last stage.
 */
#include "processors/stereo_image_processor.h"

#include <cmath>

#include "spectral/fft.h"

namespace aurelune {

namespace {

constexpr double kThreshold = 1e-9;

inline double magnitude(double re, double im) { return std::sqrt(re * re + im * im); }

}  // namespace

StereoImageParameters stereoImageParameters(const ProcessorSettings& s) {
    // The initializers go by position and all are doubles, so reordering the fields of
    // StereoImageParameters would swap settings without an error.
    return {s.imagePhaseAmplifier, s.imageWidthAmplifier, s.extraPhaseShift, s.monoOrStereoOnly};
}

StereoImageProcessor::StereoImageProcessor(const KernelTable& kernels)
    : SpectralBlockProcessor(kOverlap, BlockKind::Spectral, kernels),
      leftFrame{}, rightFrame{},
      spectra{},
      leftTail{}, rightTail{} {}

void StereoImageProcessor::processBlock() {
    analyzeBlock(leftFrame, rightFrame, leftRe, leftIm, rightRe, rightIm);
    applyStereoImage(leftRe, leftIm, rightRe, rightIm);
    synthesizeBlock(leftRe, leftIm, rightRe, rightIm, leftTail, rightTail, true, nullptr, nullptr);
}

void StereoImageProcessor::applyStereoImage(double* lRe, double* lIm, double* rRe, double* rIm) {
    // One snapshot per block: every bin sees the same values.
    const bool measure = measuresImage;
    const StereoImageStatistics s = kernels_.stereoImage(parameters, lRe, lIm, rRe, rIm, fftSize, measure);
    // Results of an unmeasured call are dropped, so the meters keep the last measured block.
    if (measure) statistics = s;
}

// The bin count must be above zero, or the closing divisions give NaN. A changed operation or
// order here must be matched in the lane version to keep both identical to the bit.
StereoImageStatistics transformStereoImage(const StereoImageParameters& parameters,
                                           double* lRe, double* lIm, double* rRe, double* rIm,
                                           int bins, bool measure) {
    const double p = parameters.phase;
    const double w = parameters.width;
    const double e = parameters.angle;
    const double m = parameters.monoOrStereo;

    // With e = 0.5 the cosine is about 0 and the sine 1, so a lower bin (re, im) becomes about
    // (im, -re), a quarter turn.
    const double theta = e * kPi;
    const double cosTheta = std::cos(theta);
    const double sinTheta = std::sin(theta);

    // Dead zones are open intervals around the neutral values.
    const bool phaseOn = p <= 0.991 || p >= 1.009;
    const bool widthOn = w <= 0.991 || w >= 1.009;
    const bool angleOn = e <= -0.01 || e >= 0.01;
    const bool monoOn = m <= -0.01 || m >= 0.01;

    double inputCancellationSum = 0.0;
    double processedCancellationSum = 0.0;
    double inputDifferenceSum = 0.0;
    double processedDifferenceSum = 0.0;

    const int halfBins = bins / 2;
    for (int k = 0; k < bins; ++k) {
        double Lr = lRe[k], Li = lIm[k];
        double Rr = rRe[k], Ri = rIm[k];

        // A: input measurements.
        const double Mr = (Lr + Rr) / 2;
        const double Mi = (Li + Ri) / 2;
        const double a = magnitude(Lr, Li);
        const double b = magnitude(Rr, Ri);
        const double c = magnitude(Mr, Mi);
        double rho;
        if (c >= kThreshold) {
            // Mean channel magnitude over mid magnitude: 1 for channels in phase, larger as they
            // cancel. L = (1, 0) and R = (0, 1) give c = 0.707 and rho = 1.414, which adds 0.293.
            rho = (a + b) / c * 0.5;
            if (measure) inputCancellationSum = inputCancellationSum + (1 - 1 / rho);
        } else {
            // Makes u below come out as (6 - 4) * 0.5 = 1, the full weight on the left channel,
            // without dividing by a vanishing mid.
            rho = 6.0;
        }

        // B: phase toward (or away from) the reference.
        if (phaseOn) {
            double Xr = Mr, Xi = Mi;
            if (rho > 4) {
                // Near opposite phase the mid says little: lean on the left channel.
                double u = (rho - 4) * 0.5;
                if (u > 1.0) u = 1.0;
                const double Pr = (1 - u) * Mr + u * Lr;
                const double Pi = (1 - u) * Mi + u * Li;
                const double pMagnitude = magnitude(Pr, Pi);
                if (pMagnitude >= kThreshold) {
                    // Scaling back to the mid's magnitude c lets the blend change only the
                    // direction of the reference.
                    Xr = Pr * (c / pMagnitude);
                    Xi = Pi * (c / pMagnitude);
                } else {
                    Xr = (1 - u) * Pr + u * Lr;
                    Xi = (1 - u) * Pi + u * Li;
                }
            }
            Lr = (1 - p) * Xr + p * Lr;
            Li = (1 - p) * Xi + p * Li;
            const double newA = magnitude(Lr, Li);
            // Mixing shortens or lengthens the channel, so its input magnitude is put back and
            // only the phase moves. Stage C relies on this when it divides by a and b. A result
            // below the threshold stays unscaled.
            if (newA >= kThreshold) {
                Lr = Lr * (a / newA);
                Li = Li * (a / newA);
            }
            Rr = (1 - p) * Xr + p * Rr;
            Ri = (1 - p) * Xi + p * Ri;
            const double newB = magnitude(Rr, Ri);
            if (newB >= kThreshold) {
                Rr = Rr * (b / newB);
                Ri = Ri * (b / newB);
            }
        }

        // C: input level difference, then width.
        const double S = a + b;
        double D = 0;
        if (S >= kThreshold && (measure || widthOn)) {
            D = std::fabs(a - b) / S;
            inputDifferenceSum = inputDifferenceSum + D;
        }
        if (widthOn) {
            double Dw = D * w;
            if (Dw > 1.0) Dw = 1.0;
            double T;
            if (w > 1) {
                // With w = 2 and D = 0.5, Dw is 1, q is 0.75 and T is 0.75, so strongly different
                // inputs stay distinct after Dw hits its cap. As D is at most 1, so are q and T,
                // and no target turns negative.
                const double q = 1 - (1 - D) / w;
                T = Dw * (1 - Dw + q);
            } else {
                T = Dw;
            }
            double leftTarget, rightTarget;
            if (a >= b) {
                leftTarget = S / 2 * (1 + T);
                rightTarget = S / 2 * (1 - T);
            } else {
                leftTarget = S / 2 * (1 - T);
                rightTarget = S / 2 * (1 + T);
            }
            if (a >= kThreshold) {
                Lr = Lr * (leftTarget / a);
                Li = Li * (leftTarget / a);
            }
            if (b >= kThreshold) {
                Rr = Rr * (rightTarget / b);
                Ri = Ri * (rightTarget / b);
            }
        }

        // D: processed level difference (the magnitudes also serve stage G).
        double a2 = 0, b2 = 0, S2 = 0;
        if (measure || monoOn) {
            a2 = magnitude(Lr, Li);
            b2 = magnitude(Rr, Ri);
            S2 = a2 + b2;
        }
        if (measure && S2 >= kThreshold) {
            processedDifferenceSum = processedDifferenceSum + std::fabs(a2 - b2) / S2;
        }

        // E: rotate the right channel; negative frequencies get the conjugate turn.
        if (angleOn) {
            // Both parts are copied first because Rr is overwritten before Ri is worked out. A
            // rotation keeps magnitudes, so b2 and S2 stay valid for the stages below.
            const double re = Rr, im = Ri;
            if (k < halfBins) {
                Rr = re * cosTheta + im * sinTheta;
                Ri = im * cosTheta - re * sinTheta;
            } else {
                Rr = re * cosTheta - im * sinTheta;
                Ri = im * cosTheta + re * sinTheta;
            }
        }

        // F: processed cancellation.
        if (measure) {
            const double M3r = (Lr + Rr) / 2;
            const double M3i = (Li + Ri) / 2;
            const double c3 = magnitude(M3r, M3i);
            if (c3 >= kThreshold) {
                const double rho3 = S2 / c3 * 0.5;
                processedCancellationSum = processedCancellationSum + (1 - 1 / rho3);
            } else if (a2 >= kThreshold) {
                // The mid has vanished under a channel that still sounds, which counts as full
                // cancellation; a silent bin adds nothing.
                processedCancellationSum = processedCancellationSum + 1.0;
            }
        }

        // G: mono or stereo only.
        if (monoOn) {
            const double n = a2 < b2 ? a2 : b2;
            // A channel whose magnitude is below the threshold keeps its value.
            double leftFactor = 1.0, rightFactor = 1.0;
            if (m > 0) {
                // At m = 1, magnitudes 3 and 1 become 2 and 0: the quieter level is taken from
                // both.
                const double x = m * n;
                if (a2 >= kThreshold) leftFactor = (a2 - x) / a2;
                if (b2 >= kThreshold) rightFactor = (b2 - x) / b2;
            } else {
                // At m = -0.5, magnitudes 3 and 1 become 2 and 1: only the excess over the quieter
                // channel shrinks.
                if (a2 >= kThreshold) leftFactor = (n + (a2 - n) * (1 + m)) / a2;
                if (b2 >= kThreshold) rightFactor = (n + (b2 - n) * (1 + m)) / b2;
            }
            Lr = leftFactor * Lr;
            Li = leftFactor * Li;
            Rr = rightFactor * Rr;
            Ri = rightFactor * Ri;
        }

        lRe[k] = Lr;
        lIm[k] = Li;
        rRe[k] = Rr;
        rIm[k] = Ri;
    }

    return {inputCancellationSum / bins, processedCancellationSum / bins,
            inputDifferenceSum / bins, processedDifferenceSum / bins};
}

}  // namespace aurelune
