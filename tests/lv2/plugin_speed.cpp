// The LV2 plug-in's speed next to the player plug-in's, in one process:
//
//   lv2_speed LV2-BINARY DSP-PLUGIN.so [SECONDS]
//
// Both get the same SECONDS (60) of the demo programme at their defaults in
// 576-frame blocks (the player's block), each plug-in loaded and started once
// for all the runs, the LV2 plug-in through run() in its
// "16-bit, dithered" stage (with its meters at the default pacing, 30
// refreshes a second, and with "CPU usage" 0, which leaves them out as the
// player without its window does), the player
// plug-in through modifySamples; the CPU
// time of this thread inside the calls is summed, best of five runs. Start it
// with XDG_CONFIG_HOME pointing at an empty folder, so the player plug-in
// runs at its defaults too. A figure for the record, never a pass or fail.

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/commands/demo_programme.h"
#include "host/plugin_api.h"
#include "tests/speed/programme_speed.h"

namespace {

constexpr std::size_t kBlock = 576;  // the player's block, as the shared timing uses
constexpr int kRuns = 5;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// cpuUsage: the "CPU usage" control (the meters' refresh rate; 0 spares the
// stereo statistics, as the player spares them without a window).
double timeLv2(void* library, const std::vector<std::int16_t>& input, float cpuUsage) {
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    const LV2_Descriptor* d = entry != nullptr ? entry(0) : nullptr;
    if (d == nullptr) return -1.0;
    const std::size_t frames = input.size() / 2;
    std::vector<float> left(frames), right(frames), outLeft(kBlock), outRight(kBlock);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = input[2 * i] / 32768.0f;
        right[i] = input[2 * i + 1] / 32768.0f;
    }
    // One instance for every run, as the player's module stays initialised
    // across its runs: both chains are warm after the first.
    LV2_Handle h = d->instantiate(d, aurelune::cli::kDemoSampleRate, "", nullptr);
    if (h == nullptr) return -1.0;
    // The other controls stay unconnected: each of them runs at its default.
    constexpr uint32_t kCpuUsagePort = 4 + 1 + 2;  // audio, output stage, third setting
    d->connect_port(h, kCpuUsagePort, &cpuUsage);
    if (d->activate != nullptr) d->activate(h);
    double best = -1.0;
    for (int run = 0; run < kRuns; ++run) {
        double inside = 0.0;
        for (std::size_t start = 0; start < frames; start += kBlock) {
            const auto n = static_cast<uint32_t>(std::min(kBlock, frames - start));
            d->connect_port(h, 0, left.data() + start);
            d->connect_port(h, 1, right.data() + start);
            d->connect_port(h, 2, outLeft.data());
            d->connect_port(h, 3, outRight.data());
            const double before = threadSeconds();
            d->run(h, n);
            inside += threadSeconds() - before;
        }
        if (best < 0 || inside < best) best = inside;
    }
    d->cleanup(h);
    return best;
}

// The player plug-in's "DISPLAY OFF" on the same programme, timed with the
// same clock as the LV2 runs.
double timePlayer(void* library, double seconds) {
    auto getHeader = reinterpret_cast<PluginGetHeaderFunction>(dlsym(library, AURELUNE_PLUGIN_EXPORT_NAME));
    PluginModule* module = getHeader != nullptr ? getHeader()->getModule(1) : nullptr;
    if (module == nullptr) return -1.0;
    module->init(module);
    const aurelune::speed::SpeedResult r =
        aurelune::speed::timeModifySamples(module, seconds, kRuns, threadSeconds);
    module->quit(module);
    return r.secondsInside;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: lv2_speed LV2-BINARY DSP-PLUGIN.so [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 4 ? std::atof(argv[3]) : 60.0;
    void* lv2 = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    void* dsp = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (lv2 == nullptr || dsp == nullptr) {
        std::fprintf(stderr, "lv2_speed: %s\n", dlerror());
        return 1;
    }
    const std::vector<std::int16_t> input = aurelune::speed::programme(seconds);
    const double player = timePlayer(dsp, seconds);
    const double plugin = timeLv2(lv2, input, 1.0f);
    const double quiet = timeLv2(lv2, input, 0.0f);
    if (player <= 0 || plugin <= 0 || quiet <= 0) {
        std::fprintf(stderr, "lv2_speed: a plug-in did not run\n");
        return 1;
    }
    std::printf("inside the calls, %.0f s of stereo programme, 576-frame blocks, CPU time, best of %d:\n",
                seconds, kRuns);
    std::printf("  player plug-in, modifySamples (no window)    %7.3f s  %7.1fx\n", player, seconds / player);
    std::printf("  LV2 plug-in, run(), meters 30 a second      %7.3f s  %7.1fx  (%.3f of the player's)\n",
                plugin, seconds / plugin, plugin / player);
    std::printf("  LV2 plug-in, run(), CPU usage 0 (no meters)  %7.3f s  %7.1fx  (%.3f of the player's)\n",
                quiet, seconds / quiet, quiet / player);
    return 0;
}
