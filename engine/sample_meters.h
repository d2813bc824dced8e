#pragma once
// The two meter loops of the chain's block path, the plain way (the "plain"
// level of spectral/kernel_table.h); every vector level gives their bits.

#include <cmath>
#include <cstdint>

namespace aurelune {

// A peak takes |value| when that is not smaller (a non-number never is).
inline void keepPeak(double& peak, double value) {
    const double a = std::fabs(value);
    if (a >= peak) peak = a;
}

// meterInputPlain for any input type (the chain's double and float paths).
template <typename Input>
void meterInputInterleaved(const Input* input, int count, float* ring, std::int32_t& position,
                           std::int32_t length, double pre, double& peakEven, double& peakOdd,
                           double* out) {
    std::int32_t p = position;
    // Read the delayed value, write the raw input in its place, move on.
    auto meter = [&](double x, double& peak) {
        keepPeak(peak, ring[p]);
        ring[p] = static_cast<float>(x);
        if (++p >= length) p = 0;
    };
    int i = 0;
    for (; i + 1 < count; i += 2) {
        const double x0 = input[i];
        const double x1 = input[i + 1];
        meter(x0, peakEven);
        meter(x1, peakOdd);
        out[i] = pre * x0;
        out[i + 1] = pre * x1;
    }
    if (i < count) {
        const double x = input[i];
        meter(x, peakEven);
        out[i] = pre * x;
    }
    position = p;
}

// Input meter and pre-amplifier over `count` stereo chain values (the host's
// values in buffer order): for each value, the peak of its channel (even
// values peakEven, odd values peakOdd) takes the absolute value read at the
// ring's position, the raw value goes into the ring in its place, the
// position moves on (0 at `length`), and out[i] = pre * value.
void meterInputPlain(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                     std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out);

// Post-amplifier and output meter over `count` chain values in place:
// s[i] = post * s[i], and the peak of its channel takes |s[i]| (a non-number
// is passed over: it is never larger than the peak).
void meterOutputPlain(double* s, int count, double post, double& peakEven, double& peakOdd);

}  // namespace aurelune
