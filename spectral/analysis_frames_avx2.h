#pragma once
// The frame building of the analysis with 256-bit vectors, for x86
// processors with AVX2: the same copies and the same single multiplication of
// each tapered value by its taper weight, so the frames are identical to the
// bit.

namespace aurelune {

// For a block of `blockLength` interleaved values (blockLength / 2 and
// `overlap` multiples of 4, blockLength / 2 + overlap = n): splits the block
// into leftFrame/rightFrame[0 .. blockLength/2 - 1], builds the time-ordered
// tapered frames (the saved overlap, read backwards from the top of the frame
// buffers, then the new frames; positions j and n - 1 - j, j < overlap,
// multiplied by taper[j]) and saves the block's last `overlap` frames
// backwards at the top of the frame buffers.
void buildAnalysisFramesAvx2(const double* input, int blockLength, int overlap, int n,
                             const double* taper, double* leftFrame, double* rightFrame,
                             double* tapedLeft, double* tapedRight);

}  // namespace aurelune
