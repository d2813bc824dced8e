#pragma once
// The dither, clip and round of the final 16-bit store with 256-bit vectors,
// for x86 processors that have AVX2. Lane by lane it performs the plain
// store's steps in the plain order:
//
//   y = (y + step * 0.01) - 0.5
//   y < -32768 -> -32768, else y > 32767 -> 32767   (a non-number passes both)
//   a non-number -> 0
//   round to nearest, an exact half to the even neighbour
//
// The rounding carries its own mode in the instruction, so a rounding mode
// the host left in MXCSR cannot move it, just as it cannot move the plain
// rounding. The dither arithmetic before it follows MXCSR in both, the same
// way. The results are identical to the bit.

#include <cstdint>

namespace aurelune {

// Stores values 0 ... n-1 of `chained` (results of the chain in sample units)
// into `out`, with steps[i], the dither step of 0 ... 99, already drawn for value i, where n
// is `count` rounded down to a whole number of vectors. Returns n; the caller
// stores the values from n on. Only for a processor that runs AVX2 (the
// "avx2" level of spectral/kernel_table.h).
int storeDitheredAvx2(const double* chained, const int* steps, int count, std::int16_t* out);

}  // namespace aurelune
