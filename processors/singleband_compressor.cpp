#include "processors/singleband_compressor.h"

namespace aurelune {

double singleGain = 1.0;

SinglebandCompressor::SinglebandCompressor() { latency = 0; }

}  // namespace aurelune
