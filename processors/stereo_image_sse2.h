#pragma once
// The stereo image transform two bins at a time with 128-bit vectors (SSE2;
// processors/stereo_image_lanes.h holds the transform, identical to the bit
// to the plain code).

#include "processors/stereo_image_processor.h"

namespace aurelune {

// As transformStereoImage, for a bin count that is a multiple of 4.
StereoImageStatistics transformStereoImageSse2(const StereoImageParameters& parameters,
                                               double* leftRe, double* leftIm, double* rightRe,
                                               double* rightIm, int bins, bool measure = true);

}  // namespace aurelune
