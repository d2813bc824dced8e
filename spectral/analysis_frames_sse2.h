#pragma once
// The frame building of the analysis with 128-bit vectors (SSE2): the same
// copies and the same single multiplication of each tapered value by its
// taper weight, so the frames are identical to the bit.

namespace aurelune {

// As buildAnalysisFramesAvx2 (spectral/analysis_frames_avx2.h), with
// blockLength / 2 and `overlap` multiples of 2, blockLength / 2 + overlap = n.
void buildAnalysisFramesSse2(const double* input, int blockLength, int overlap, int n,
                             const double* taper, double* leftFrame, double* rightFrame,
                             double* tapedLeft, double* tapedRight);

}  // namespace aurelune
