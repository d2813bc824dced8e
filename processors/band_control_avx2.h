#pragma once
// The gain law of the eight bands four bands to a vector, for x86-64
// processors with AVX2. Each lane runs the very steps of bandGainStepLeft /
// bandGainStepRight; the limiting step is computed for a group of lanes only
// when one of them is beyond its limit, and kept only in those lanes. Each
// frame's sum is formed band by band in band order, as the plain loop does,
// so the results are identical to the bit.

#include "processors/multiband_compressor.h"

#include "spectral/vector_paths.h"

namespace aurelune {

// Runs frames 0 ... kFrames-1 of bands 1 ... 8: reads bandLeftOut/bandRightOut,
// updates bandGain, writes sumLeft/sumRight.
void controlBandsAvx2(MultibandCompressor& compressor);

}  // namespace aurelune
