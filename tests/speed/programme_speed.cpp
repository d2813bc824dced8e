#include "programme_speed.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "cli/demo_programme.h"

namespace aurelune::speed {

namespace {

constexpr int kBlockFrames = 576;

// The demo programme (chords, bass, drums, an out-of-phase section and a
// stereo pad), repeated to the length asked for.
std::vector<std::int16_t> programme(double seconds) {
    const std::vector<std::int16_t> demo = cli::makeDemoProgramme();
    const auto values = static_cast<std::size_t>(seconds * cli::kDemoSampleRate) * cli::kDemoChannels;
    std::vector<std::int16_t> out(values);
    for (std::size_t i = 0; i < values; ++i) out[i] = demo[i % demo.size()];
    return out;
}

}  // namespace

SpeedResult timeModifySamples(PluginModule* module, double seconds, int runs) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::int16_t> input = programme(seconds);
    const std::size_t frames = input.size() / cli::kDemoChannels;
    std::vector<std::int16_t> block(static_cast<std::size_t>(kBlockFrames) * cli::kDemoChannels);
    SpeedResult result;
    result.audioSeconds = static_cast<double>(frames) / cli::kDemoSampleRate;
    for (int run = 0; run < runs; ++run) {
        Clock::duration inside{};
        for (std::size_t start = 0; start < frames; start += kBlockFrames) {
            const std::size_t count = std::min<std::size_t>(kBlockFrames, frames - start);
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start * cli::kDemoChannels),
                        count * cli::kDemoChannels, block.begin());
            const Clock::time_point before = Clock::now();
            module->modifySamples(module, block.data(), static_cast<std::int32_t>(count), 16,
                                  cli::kDemoChannels, cli::kDemoSampleRate);
            inside += Clock::now() - before;
        }
        const double secondsInside = std::chrono::duration<double>(inside).count();
        if (run == 0 || secondsInside < result.secondsInside) result.secondsInside = secondsInside;
    }
    return result;
}

}  // namespace aurelune::speed
