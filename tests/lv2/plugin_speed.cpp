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
// time of this thread inside the calls is summed, the best of seven rounds
// that each run all three once (interleaved, so the machine's load falls on
// all alike). Start it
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
constexpr int kRuns = 7;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One LV2 instance, kept for every round, as the player's module stays
// initialised across its runs: both chains are warm after the first.
// cpuUsage: the "CPU usage" control (the meters' refresh rate; 0 spares the
// stereo statistics, as the player spares them without a window).
class Lv2Subject {
public:
    Lv2Subject(const LV2_Descriptor* d, const std::vector<std::int16_t>& input, float cpuUsage)
        : d_(d), cpuUsage_(cpuUsage), left_(input.size() / 2), right_(input.size() / 2),
          outLeft_(kBlock), outRight_(kBlock) {
        for (std::size_t i = 0; i < left_.size(); ++i) {
            left_[i] = input[2 * i] / 32768.0f;
            right_[i] = input[2 * i + 1] / 32768.0f;
        }
        h_ = d_->instantiate(d_, aurelune::cli::kDemoSampleRate, "", nullptr);
        if (h_ == nullptr) return;
        // "16-bit, dithered", the player's bits (the default is float,
        // unclipped); the other controls stay unconnected: each of them runs
        // at its default.
        constexpr uint32_t kOutputStagePort = 4;  // after the audio
        constexpr uint32_t kCpuUsagePort = 4 + 1 + 2;  // audio, output stage, third setting
        d_->connect_port(h_, kOutputStagePort, &sixteenBitStage_);
        d_->connect_port(h_, kCpuUsagePort, &cpuUsage_);
        if (d_->activate != nullptr) d_->activate(h_);
    }
    ~Lv2Subject() {
        if (h_ != nullptr) d_->cleanup(h_);
    }
    Lv2Subject(const Lv2Subject&) = delete;
    Lv2Subject& operator=(const Lv2Subject&) = delete;

    bool ok() const { return h_ != nullptr; }

    // The whole programme once; the CPU time inside run().
    double timeOnce() {
        const std::size_t frames = left_.size();
        double inside = 0.0;
        for (std::size_t start = 0; start < frames; start += kBlock) {
            const auto n = static_cast<uint32_t>(std::min(kBlock, frames - start));
            d_->connect_port(h_, 0, left_.data() + start);
            d_->connect_port(h_, 1, right_.data() + start);
            d_->connect_port(h_, 2, outLeft_.data());
            d_->connect_port(h_, 3, outRight_.data());
            const double before = threadSeconds();
            d_->run(h_, n);
            inside += threadSeconds() - before;
        }
        return inside;
    }

private:
    const LV2_Descriptor* d_;
    float cpuUsage_;
    float sixteenBitStage_ = 0.0f;
    std::vector<float> left_, right_, outLeft_, outRight_;
    LV2_Handle h_ = nullptr;
};

double keepBest(double best, double seconds) { return best < 0 || seconds < best ? seconds : best; }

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
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(lv2, "lv2_descriptor"));
    const LV2_Descriptor* d = entry != nullptr ? entry(0) : nullptr;
    auto getHeader = reinterpret_cast<PluginGetHeaderFunction>(dlsym(dsp, AURELUNE_PLUGIN_EXPORT_NAME));
    PluginModule* module = getHeader != nullptr ? getHeader()->getModule(1) : nullptr;
    if (d == nullptr || module == nullptr) {
        std::fprintf(stderr, "lv2_speed: a plug-in has no entry\n");
        return 1;
    }
    const std::vector<std::int16_t> input = aurelune::speed::programme(seconds);
    Lv2Subject metered(d, input, 1.0f);
    Lv2Subject unmetered(d, input, 0.0f);
    if (!metered.ok() || !unmetered.ok()) {
        std::fprintf(stderr, "lv2_speed: the LV2 plug-in did not instantiate\n");
        return 1;
    }
    module->init(module);
    // Round after round, each of the three once, so a busy moment of this
    // shared machine falls on all of them alike; the best round of each counts.
    double player = -1.0, plugin = -1.0, quiet = -1.0;
    for (int round = 0; round < kRuns; ++round) {
        player = keepBest(player, aurelune::speed::timeModifySamples(module, seconds, 1, threadSeconds).secondsInside);
        plugin = keepBest(plugin, metered.timeOnce());
        quiet = keepBest(quiet, unmetered.timeOnce());
    }
    module->quit(module);
    if (player <= 0 || plugin <= 0 || quiet <= 0) {
        std::fprintf(stderr, "lv2_speed: a plug-in did not run\n");
        return 1;
    }
    std::printf("inside the calls, %.0f s of stereo programme, 576-frame blocks, CPU time, best round of %d:\n",
                seconds, kRuns);
    std::printf("  player plug-in, modifySamples (no window)    %7.3f s  %7.1fx\n", player, seconds / player);
    std::printf("  LV2 plug-in, run(), meters 30 a second      %7.3f s  %7.1fx  (%.3f of the player's)\n",
                plugin, seconds / plugin, plugin / player);
    std::printf("  LV2 plug-in, run(), CPU usage 0 (no meters)  %7.3f s  %7.1fx  (%.3f of the player's)\n",
                quiet, seconds / quiet, quiet / player);
    return 0;
}
