#pragma once
// The frame building of the analysis, the plain way (the "plain" level of
// spectral/kernel_table.h).
//
// For a block of `blockLength` interleaved values (blockLength / 2 + overlap
// = n): splits the block into leftFrame/rightFrame[0 .. blockLength/2 - 1],
// builds the time-ordered tapered frames (the saved overlap, read backwards
// from the top of the frame buffers, then the new frames; positions j and
// n - 1 - j, j < overlap, multiplied by taper[j]) and saves the block's last
// `overlap` frames backwards at the top of the frame buffers.

namespace aurelune {

void buildAnalysisFramesPlain(const double* input, int blockLength, int overlap, int n,
                              const double* taper, double* leftFrame, double* rightFrame,
                              double* tapedLeft, double* tapedRight);

}  // namespace aurelune
