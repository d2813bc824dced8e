#include "engine/dither_generator.h"

namespace aurelune {

#if !defined(_WIN32)

// glibc's seeding with 1: x[0] = 1, x[i] = 16807 x[i-1] mod (2^31 - 1) by
// Schrage's method, then ten rounds of the table thrown away.
DitherGenerator::DitherGenerator() {
    std::int32_t word = 1;
    table_[0] = 1;
    for (int i = 1; i < kDegree; ++i) {
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        table_[i] = static_cast<std::uint32_t>(word);
    }
    for (int i = 0; i < 10 * kDegree; ++i) next();
}

#endif

}  // namespace aurelune
