#pragma once
// Deterministic test inputs: the same numbers on every run and platform.

#include <cmath>
#include <cstdint>
#include <vector>

namespace aurelune::testing {

// Small xorshift generator; uniform whole numbers in [-amplitude, amplitude].
class SeededNoise {
public:
    explicit SeededNoise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    int next(int amplitude) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int>(state_ % (2u * amplitude + 1u)) - amplitude;
    }

private:
    std::uint32_t state_;
};

// Interleaved stereo frames of a music-like mix: two tones per channel with
// different phases plus seeded noise.
inline std::vector<std::int16_t> musicLikeStereo(int frames, std::uint32_t seed, double level = 8000) {
    SeededNoise noise(seed);
    std::vector<std::int16_t> out(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        const double l = level * (0.6 * std::sin(2 * M_PI * 220 * t) + 0.3 * std::sin(2 * M_PI * 3300 * t));
        const double r = level * (0.6 * std::sin(2 * M_PI * 220 * t + 0.7) + 0.3 * std::sin(2 * M_PI * 5100 * t));
        out[2 * i] = static_cast<std::int16_t>(std::lround(l) + noise.next(500));
        out[2 * i + 1] = static_cast<std::int16_t>(std::lround(r) + noise.next(500));
    }
    return out;
}

}  // namespace aurelune::testing
