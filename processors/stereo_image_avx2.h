#pragma once
// The stereo image transform four bins at a time, for x86 processors with
// AVX2 (processors/stereo_image_lanes.h holds the transform, identical to the
// bit to the plain code).

#include "processors/stereo_image_processor.h"

#include "spectral/vector_paths.h"

namespace aurelune {

// As transformStereoImage, for a bin count that is a multiple of 8.
StereoImageStatistics transformStereoImageAvx2(const StereoImageParameters& parameters,
                                               double* leftRe, double* leftIm, double* rightRe,
                                               double* rightIm, int bins, bool measure = true);

}  // namespace aurelune
