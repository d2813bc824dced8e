#pragma once
// StereoImageProcessor: per frequency bin, changes how the two channels relate.
//
//  block (1024 new frames) -> analysis over 2048 frames (1024 old + 1024 new,
//  triangular taper never below 0.1) -> per bin, in order:
//      A  measure: mid M = (L+R)/2, magnitudes |L|, |R|, |M|
//      B  phase:   pull each channel's phase toward the mid (p < 1) or away (p > 1)
//      C  width:   scale the level difference between the channels by w
//      D  measure the processed level difference
//      E  angle:   rotate the right channel by e half-turns
//      F  measure the processed cancellation
//      G  mono/stereo only: m > 0 removes the common part, m < 0 draws both
//         channels toward the quieter one
//  -> synthesis with a 1024-frame cross-fade -> output ring.
//
// Each stage runs only outside a small dead zone around its neutral value;
// the four parameters are read once per block. Processed delay 4096 values,
// bypass 2048 (the reported latency). Every division by a magnitude is
// guarded by the 1e-9 threshold. Storage is all inside the object.

#include "spectral/spectral_block_processor.h"

namespace aurelune {

struct StereoImageParameters {
    double phase;   // imagePhaseAmplifier
    double width;   // imageWidthAmplifier
    double angle;   // extraPhaseShift, in half-turns
    double monoOrStereo;  // monoOrStereoOnly, -1 ... 1
};

// The four statistics of the last processed block, each 0 ... 1.
struct StereoImageStatistics {
    double inputPhaseCancellation;
    double processedPhaseCancellation;
    double inputLevelDifference;
    double processedLevelDifference;
};

class StereoImageProcessor final : public SpectralBlockProcessor {
public:
    static constexpr int kFftSize = 2048;

    StereoImageProcessor();

    void processBlock() override;

    // Transforms the four spectrum arrays in place with the current
    // parameters and publishes the block's statistics.
    void applyStereoImage(double* leftRe, double* leftIm, double* rightRe, double* rightIm);

    double leftFrame[kFftSize], rightFrame[kFftSize];
    double leftRe[kFftSize], leftIm[kFftSize], rightRe[kFftSize], rightIm[kFftSize];
    double leftTail[kFftSize], rightTail[kFftSize];
};

// Published statistics (process-wide, 0.0 at load, rewritten by every processed block).
extern double inputPhaseCancellation;
extern double processedPhaseCancellation;
extern double inputLevelDifference;
extern double processedLevelDifference;

// The per-bin transform on its own, for one snapshot of parameters. Returns
// the block statistics (sums over `bins` bins, divided by `bins`).
StereoImageStatistics transformStereoImage(const StereoImageParameters& parameters,
                                           double* leftRe, double* leftIm, double* rightRe,
                                           double* rightIm, int bins);

}  // namespace aurelune
