#pragma once
// The host's float samples and the chain's 16-bit values, both ways, for the
// plug-in's 16-bit path. Full scale 1.0 is 32768; channels are 1 or 2, the
// 16-bit values interleaved. These run on every sample of every run, so on
// x86 the stereo case is written in SSE2 (the same results as the plain loop).

#include <cstdint>

namespace aurelune::lv2 {

// Whether every sample of in[0..channels) is a 16-bit value k / 32768; the
// values k go to `out` interleaved (what lands there when not is of no use).
bool takeSixteenBitValues(const float* const* in, std::uint32_t channels, std::uint32_t frames,
                          std::int16_t* out);

// Interleaved 16-bit values back to one float buffer per channel, k / 32768
// (scaling by a power of two: the product is the quotient, exactly).
void sixteenBitValuesToFloat(const std::int16_t* values, std::uint32_t channels,
                             std::uint32_t frames, float* const* out);

}  // namespace aurelune::lv2
