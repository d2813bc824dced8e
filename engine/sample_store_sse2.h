#pragma once
// The dither, clip and round of the final 16-bit store with 128-bit vectors
// (SSE2). Lane by lane it performs the plain store's steps in the plain
// order, the rounding included: SSE2 has no rounding instruction, so the
// rounding is the plain one, floor(y + 0.5) by truncation and a step down,
// then a tie moved to the even side. Every step either follows MXCSR exactly
// as the plain step does or is exact, so the results are identical to the
// bit under any rounding mode the host leaves behind.

#include <cstdint>

namespace aurelune {

// As storeDitheredAvx2 (engine/sample_store_avx2.h), for whole pairs of values:
// stores values 0 ... n-1 with n = `count` rounded down to an even number,
// and returns n; the caller stores the rest.
int storeDitheredSse2(const double* chained, const int* steps, int count, std::int16_t* out);

}  // namespace aurelune
