#pragma once
// The gain law of the eight bands with 128-bit vectors (SSE2): one vector per
// band carries its left and right recurrences, frame by frame. Each lane runs
// the very steps of bandGainStepLeft / bandGainStepRight with constants taken
// once per block (the limiting step only in the lanes beyond their limit),
// and each frame's sum is formed band by band in band order, starting from 0,
// as the plain loop does, so the results are identical to the bit.

#include "processors/multiband_compressor.h"

namespace aurelune {

// Runs frames 0 ... kFrames-1 of bands 1 ... 8: reads bandLeftOut/bandRightOut
// and the band parameters (once), updates bandGain, writes sumLeft/sumRight.
void controlBandsSse2(MultibandCompressor& compressor);

}  // namespace aurelune
