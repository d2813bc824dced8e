#pragma once
// The final 16-bit store of one result of the chain, the plain way:
//
//   y = (y + step * 0.01) - 0.5      step: the dither draw, 0 ... 99
//   y < -32768 -> -32768, else y > 32767 -> 32767   (a non-number passes both)
//   a non-number -> 0
//   round to nearest, an exact half to the even neighbour
//
// The rounding does not depend on the floating-point environment the host
// left behind. Every faster store gives exactly these bits.

#include <cstdint>

namespace aurelune {

std::int16_t storeDithered(double y, int step);

// storeDithered over `count` results with their steps (the "plain" level of
// spectral/kernel_table.h); returns `count`.
int storeDitheredPlain(const double* results, const int* steps, int count, std::int16_t* out);

}  // namespace aurelune
