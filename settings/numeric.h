#pragma once
// Conversions from double to integer that stay defined for every input.
// A plain static_cast is undefined behaviour once the value leaves the target
// range, and a hand-edited settings file or a runaway level can produce such a
// value; these helpers saturate instead.

#include <cstdint>

namespace aurelune {

// Truncates toward zero, like a cast, for values inside the int32 range;
// saturates at INT32_MIN / INT32_MAX outside it; NaN gives 0.
constexpr std::int32_t truncateToInt32(double value) noexcept {
    if (value != value) return 0;  // NaN
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace aurelune
