#include "programme_speed.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "cli/commands/demo_programme.h"

namespace aurelune::speed {

namespace {

constexpr int kBlockFrames = 576;

}  // namespace

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::int16_t> programme(double seconds) {
    const std::vector<std::int16_t> demo = cli::makeDemoProgramme();
    // The frame count is cut to a whole number before the channels are multiplied in, so the
    // output ends on a complete frame.
    const auto values = static_cast<std::size_t>(seconds * cli::kDemoSampleRate) * cli::kDemoChannels;
    std::vector<std::int16_t> out(values);
    for (std::size_t i = 0; i < values; ++i) out[i] = demo[i % demo.size()];
    return out;
}

SpeedResult timeModifySamples(PluginModule* module, double seconds, int runs, SecondsClock now) {
    const std::vector<std::int16_t> input = programme(seconds);
    const std::size_t frames = input.size() / cli::kDemoChannels;
    std::vector<std::int16_t> block(static_cast<std::size_t>(kBlockFrames) * cli::kDemoChannels);
    SpeedResult result;
    result.audioSeconds = static_cast<double>(frames) / cli::kDemoSampleRate;
    for (int run = 0; run < runs; ++run) {
        double secondsInside = 0.0;
        for (std::size_t start = 0; start < frames; start += kBlockFrames) {
            // The last block may be short: 1000 frames go out as 576 and then 424.
            const std::size_t count = std::min<std::size_t>(kBlockFrames, frames - start);
            // The module gets a mutable buffer, so each call works on a fresh copy and every run
            // starts from the same input.
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start * cli::kDemoChannels),
                        count * cli::kDemoChannels, block.begin());
            const double before = now();
            module->modifySamples(module, block.data(), static_cast<std::int32_t>(count), 16,
                                  cli::kDemoChannels, cli::kDemoSampleRate);
            secondsInside += now() - before;
        }
        // Run 0 must be taken as it is, because no time is below the initial 0.0.
        if (run == 0 || secondsInside < result.secondsInside) result.secondsInside = secondsInside;
    }
    return result;
}

}  // namespace aurelune::speed
