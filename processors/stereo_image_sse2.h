#pragma once
// The stereo image transform two bins at a time with 128-bit vectors (SSE2).
// Each lane runs the very operations of the plain per-bin code; where the
// plain code branches, both sides are computed and the lane keeps the side
// it would have taken. The four statistics are summed bin by bin in bin
// order, as the plain code sums them, so every result is identical to the
// bit.

#include "processors/stereo_image_processor.h"

namespace aurelune {

// As transformStereoImage, for a bin count that is a multiple of 4.
StereoImageStatistics transformStereoImageSse2(const StereoImageParameters& parameters,
                                               double* leftRe, double* leftIm, double* rightRe,
                                               double* rightIm, int bins, bool measure = true);

}  // namespace aurelune
