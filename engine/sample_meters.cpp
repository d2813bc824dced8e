/*
 * Scales and meters values with scalar arithmetic; the input loop is the shared template
 * instantiated for 16-bit samples, the output loop is written out here.
 */
#include "engine/sample_meters.h"

namespace aurelune {

void meterInputPlain(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                     std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out) {
    meterInputInterleaved(input, count, ring, position, length, pre, peakEven, peakOdd, out);
}

void meterOutputPlain(double* s, int count, double post, double& peakEven, double& peakOdd) {
    int i = 0;
    for (; i + 1 < count; i += 2) {
        s[i] = post * s[i];
        s[i + 1] = post * s[i + 1];
        keepPeak(peakEven, s[i]);
        keepPeak(peakOdd, s[i + 1]);
    }
    // An odd count leaves one value at an even index: with count 5, i is 4, so peakEven takes it.
    if (i < count) {
        s[i] = post * s[i];
        keepPeak(peakEven, s[i]);
    }
}

}  // namespace aurelune
