#pragma once
// The two meter loops of the block loop with 256-bit vectors, for x86
// processors with AVX2. A peak is the largest absolute value seen, so the
// largest of per-lane largest values is the same number, whatever the order;
// every other value is one conversion or one multiplication, as in the plain
// loops.

#include <cstdint>

namespace aurelune {

// As meterInputPlain (engine/sample_meters.h).
void meterInputAvx2(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                    std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out);

// As meterOutputPlain.
void meterOutputAvx2(double* s, int count, double post, double& peakEven, double& peakOdd);

}  // namespace aurelune
