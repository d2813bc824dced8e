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
// every block runs with the one snapshot of the four parameters in
// `parameters`, which the owner sets before it pushes values. Processed delay 4096 values,
// bypass 2048 (the reported latency). Every division by a magnitude is
// guarded by the 1e-9 threshold. Storage is all inside the object.

#include "settings/processor_settings.h"
#include "spectral/spectral_block_processor.h"
#include "spectral/staggered_arrays.h"

namespace aurelune {

struct StereoImageParameters {
    double phase;   // imagePhaseAmplifier
    double width;   // imageWidthAmplifier
    double angle;   // extraPhaseShift, in half-turns
    double monoOrStereo;  // monoOrStereoOnly, -1 ... 1
};

StereoImageParameters stereoImageParameters(const ProcessorSettings& settings);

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
    static constexpr int kOverlap = 1024;  // frames; blocks of 2 * (2048 - 1024) values

    explicit StereoImageProcessor(const KernelTable& kernels = activeKernels());

    void processBlock() override;

    // Transforms the four spectrum arrays in place with `parameters` and
    // publishes the block's statistics.
    void applyStereoImage(double* leftRe, double* leftIm, double* rightRe, double* rightIm);

    // What the blocks run with: phase, width, angle and mono/stereo, at
    // their neutral values until the owner sets them.
    StereoImageParameters parameters{0.0, 1.0, 0.0, 0.0};

    // The statistics of the last measured block, published for the meters
    // (all 0.0 until a block is measured).
    StereoImageStatistics statistics{0.0, 0.0, 0.0, 0.0};

    // Whether blocks measure the four statistics. Only the configuration
    // window's meters show them; while no window can be open the pipeline
    // owner turns this off, the divisions and roots that feed nothing but
    // the meters are left out, and the published values stand still. The
    // sound is the same either way.
    bool measuresImage = true;

    // Whole cache lines for the transforms: every array starts on one, and
    // the four spectra lie on different cache sets (spectral/staggered_arrays.h).
    alignas(64) double leftFrame[kFftSize];
    alignas(64) double rightFrame[kFftSize];
    StaggeredArrays<4, kFftSize> spectra;
    double* const leftRe = spectra[0];
    double* const leftIm = spectra[1];
    double* const rightRe = spectra[2];
    double* const rightIm = spectra[3];
    alignas(64) double leftTail[kFftSize];
    alignas(64) double rightTail[kFftSize];
};

// The per-bin transform on its own, for one snapshot of parameters. Returns
// the block statistics (sums over `bins` bins, divided by `bins`); without
// `measure` they are not worked out (all 0) and the spectra come out the same.
StereoImageStatistics transformStereoImage(const StereoImageParameters& parameters,
                                           double* leftRe, double* leftIm, double* rightRe,
                                           double* rightIm, int bins, bool measure = true);

}  // namespace aurelune
