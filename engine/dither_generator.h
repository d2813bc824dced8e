#pragma once
// The dither's pseudo-random sequence, one generator per chain: the very
// sequence the platform's C library rand() deals out from its start-up state
// (seed 1), without its lock and without sharing it with anyone. On glibc
// that is random()'s additive feedback generator, x[n] = x[n-3] + x[n-31]
// (mod 2^32), returning x[n] >> 1, after the 310 values the seeding skips; on
// Windows the C runtime's linear congruence, s = s * 214013 + 2531011,
// returning bits 16 ... 30 of s.
//
// The one difference from calling rand(): another caller of rand() in the
// same process no longer moves the dither along.

#include <cstdint>

namespace aurelune {

class DitherGenerator {
public:
    DitherGenerator();

    // The next value, 0 ... 2^31 - 1 (glibc) or 0 ... 32767 (Windows), as rand() gives it.
    int next();

    // steps[i] = next() % 100 for i = 0 ... count-1: the dither offsets in
    // hundredths, 0 standing for -0.50 and 99 for +0.49.
    void fillSteps(int* steps, int count);

private:
#if defined(_WIN32)
    std::uint32_t state_ = 1;
#else
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;
    std::uint32_t table_[kDegree];
    int front_ = kSeparation;  // index of x[n-3]'s slot, which receives x[n]
    int rear_ = 0;             // index of x[n-31]
#endif
};

#if defined(_WIN32)

inline DitherGenerator::DitherGenerator() = default;

inline int DitherGenerator::next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
}

#else

inline int DitherGenerator::next() {
    const std::uint32_t value = table_[front_] += table_[rear_];
    if (++front_ == kDegree) front_ = 0;
    if (++rear_ == kDegree) rear_ = 0;
    return static_cast<int>(value >> 1);
}

#endif

inline void DitherGenerator::fillSteps(int* steps, int count) {
    for (int i = 0; i < count; ++i) steps[i] = next() % 100;
}

}  // namespace aurelune
