#include "engine/sample_store.h"

namespace aurelune {

namespace {

// y is within the 16-bit range here, so y + 0.5 is exact and the integer is small.
std::int16_t roundHalfEven(double y) {
    const double z = y + 0.5;
    auto i = static_cast<std::int32_t>(z);                     // toward zero ...
    i -= static_cast<std::int32_t>(i > z);                     // ... then down: floor(y + 0.5)
    i -= static_cast<std::int32_t>((i - y == 0.5) & (i & 1));  // a tie goes to the even side
    return static_cast<std::int16_t>(i);
}

}  // namespace

std::int16_t storeDithered(double y, int step) {
    y = y + step * 0.01 - 0.5;
    y = y < -32768.0 ? -32768.0 : y;
    y = y > 32767.0 ? 32767.0 : y;
    // A non-number can only come from parameters no window produces; it is
    // stored as silence rather than as whatever the conversion would make of it.
    y = y == y ? y : 0.0;
    return roundHalfEven(y);
}

int storeDitheredPlain(const double* results, const int* steps, int count, std::int16_t* out) {
    for (int i = 0; i < count; ++i) out[i] = storeDithered(results[i], steps[i]);
    return count;
}

}  // namespace aurelune
