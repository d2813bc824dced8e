#pragma once
// The frame building of the analysis with 256-bit vectors, for x86
// processors with AVX2: the same copies and the same single multiplication of
// each tapered value by its taper weight, so the frames are identical to the
// bit.

namespace aurelune {

// As buildAnalysisFramesPlain (spectral/analysis_frames.h), for blockLength / 2
// and `overlap` multiples of 4.
void buildAnalysisFramesAvx2(const double* input, int blockLength, int overlap, int n,
                             const double* taper, double* leftFrame, double* rightFrame,
                             double* tapedLeft, double* tapedRight);

}  // namespace aurelune
