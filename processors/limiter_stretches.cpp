#include "processors/limiter_stretches.h"

#include <cmath>

#include "processors/limiter_stretches_lanes.h"

namespace aurelune {
namespace {

// One lane at a time.
struct PlainLanes {
    using V = float;
    static constexpr int kLanes = 1;
    static V load(const float* p) { return *p; }
    static void store(float* p, V v) { *p = v; }
    static V splat(float x) { return x; }
    static V zero() { return 0.0f; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V abs(V a) { return std::fabs(a); }
    static V max(V a, V b) { return a > b ? a : b; }
};

}  // namespace

void stretchPointsPlain(const StretchCoefficients& c, const float* taps, StretchLanePoints& out) {
    stretchPointsLanes<PlainLanes>(c, taps, out);
}

void longStretchPointsPlain(const LongStretchTaps* taps, int count, const float* samples, float* out) {
    longStretchPointsLanes<PlainLanes>(taps, count, samples, out);
}

}  // namespace aurelune
