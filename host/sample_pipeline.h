#pragma once
// The audio path: every block the host hands over is rewritten in place.
//
//   x -> pre-amp -> stereo image -> multiband -> singleband -> post-amp -> y
//   mono: two passes (as left and as right), averaged
//   then dither (C library rand(), offsets -0.50 ... +0.49), clip to 16 bits,
//   round half to even.
//
// Alongside: input and output peaks per channel (the input peak taken from a
// delay ring so it follows the output in time), and the pacing of the meter
// refresh by cpuUsage. No allocation, no locks, no I/O.

#include <cstdint>

struct PluginModule;

namespace aurelune {

// One value through the chain (sample units in, sample units out, not yet
// dithered, clipped or rounded). Flips the meter channel.
double processSample(double x);

// The modify-samples entry of both module records.
std::int32_t modifySamples(PluginModule* module, std::int16_t* samples, std::int32_t sampleCount,
                           std::int32_t bitsPerSample, std::int32_t channels,
                           std::int32_t sampleRate);

// Dither offset, clip and round-half-even store of one result.
std::int16_t storeSample(double y);

}  // namespace aurelune
