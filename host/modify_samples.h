#pragma once
// The modify-samples entry of both module records: every block the host hands
// over runs through the player's one chain (engine/chain.h), in place.

#include <cstdint>

struct PluginModule;

namespace aurelune {

std::int32_t modifySamples(PluginModule* module, std::int16_t* samples, std::int32_t sampleCount,
                           std::int32_t bitsPerSample, std::int32_t channels,
                           std::int32_t sampleRate);

}  // namespace aurelune
