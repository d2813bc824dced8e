#pragma once
// The gain law of the eight bands for x86 processors with AVX2: the
// sixteen recurrences (eight bands, two channels) run four to a vector, two
// frames at a time. Each lane runs the very steps of bandGainStepLeft /
// bandGainStepRight with constants taken once per block. A pair of frames
// with no value beyond its limit needs only recovery and the products; a pair
// with one is run again frame by frame, with the limiting step kept only in
// the lanes beyond. Each frame's sum is formed band by band in band order,
// starting from 0, as the plain loop does, so the results are identical to
// the bit.

#include "processors/multiband_compressor.h"

#include "spectral/vector_paths.h"

namespace aurelune {

// Runs frames 0 ... kFrames-1 of bands 1 ... 8: reads bandLeftOut/bandRightOut
// and the band parameters (once), updates bandGain, writes sumLeft/sumRight.
void controlBandsAvx2(MultibandCompressor& compressor);

}  // namespace aurelune
