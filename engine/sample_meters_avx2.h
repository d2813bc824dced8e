#pragma once
// The two meter loops of the block loop with 256-bit vectors, for x86
// processors with AVX2. A peak is the largest absolute value seen, so the
// largest of per-lane largest values is the same number, whatever the order;
// every other value is one conversion or one multiplication, as in the plain
// loops.

#include <cstdint>

namespace aurelune {

// Input meter and pre-amplifier over `count` stereo chain values (the host's
// values in buffer order): for each value, the peak of its channel (even
// values peakEven, odd values peakOdd) takes the absolute value read at the
// ring's position, the raw value goes into the ring in its place, the
// position moves on (0 at `length`), and out[i] = pre * value.
void meterInputAvx2(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                    std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out);

// Post-amplifier and output meter over `count` chain values in place:
// s[i] = post * s[i], and the peak of its channel takes |s[i]| (a non-number
// is passed over, as the plain loop's comparison passes it over).
void meterOutputAvx2(double* s, int count, double post, double& peakEven, double& peakOdd);

}  // namespace aurelune
