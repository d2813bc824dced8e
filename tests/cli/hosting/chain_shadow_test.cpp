// The host's own chain beside the real plug-in, as `process --plot` runs it:
// with the settings file the plug-in reads and the same blocks, it must give
// the plug-in's output bit for bit, block after block, and publish gains that
// move. Each case runs in a child process of its own: the plug-in stays
// loaded once loaded, with its state.

#include "cli/hosting/chain_shadow.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/hosting/plugin_library.h"
#include "cli/hosting/running_module.h"
#include "tests/cli/support/audio_files.h"
#include "tests/cli/support/cli_runner.h"
#include "tests/cli/support/scratch_folder.h"

namespace aurelune::cli::test {
namespace {

struct ShadowCase {
    const char* name;
    const char* settings;  // tonalith.ini; null: no file, the defaults
    int channels;
    int blockFrames;
    int module;
};

void PrintTo(const ShadowCase& c, std::ostream* out) { *out << c.name; }

const ShadowCase kCases[] = {
    {"DefaultsStereo576", nullptr, 2, 576, 1},
    {"DefaultsMono577", nullptr, 1, 577, 1},
    {"PresetStereo4096",
     "[Common]\nPre amplifier=1.8\n[Singleband Compressor]\nMaximum value=12000\n"
     "[Multiband Compressor]\nMaximum volume - Band 2=300\nMaximum volume - Band 5=200\n",
     2, 4096, 1},
    {"WindowModuleStereo1000", nullptr, 2, 1000, 0},
};

// Runs the case and returns what went wrong, or "" when nothing did.
std::string runCase(const ShadowCase& c, const std::string& folder) {
    const std::string config = folder + "/config";
    mkdir(config.c_str(), 0755);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (c.settings != nullptr) writeFileBytes(config + "/tonalith.ini", c.settings);

    const Audio audio = makeTestSignal(3 * 44100, c.channels, 44100, 5);
    // As `process` does: the host's chain reads the file before the
    // plug-in's init (whose window variant writes the file again, rounded).
    ChainShadow shadow(c.channels, config + "/tonalith.ini");
    PluginLibrary library(realPluginPath());
    RunningModule module(library, c.module);
    double deepestBand = 0.0, highestBand = -1e9, highestWide = -1e9;
    std::vector<int16_t> block;
    for (long long first = 0; first < audio.frames(); first += c.blockFrames) {
        const int frames = static_cast<int>(std::min<long long>(c.blockFrames, audio.frames() - first));
        block.assign(audio.samples.begin() + first * c.channels,
                     audio.samples.begin() + (first + frames) * c.channels);
        shadow.process(block.data(), frames);
        const int out = module.process(block.data(), frames, c.channels, audio.sampleRate);
        if (out != frames || !shadow.matches(block.data(), out))
            return "the plug-in and the chain part at frame " + std::to_string(first);
        const GainSnapshot gains = shadow.gains();
        for (const auto& band : gains.bandGainDb)
            for (const double db : band) {
                deepestBand = std::min(deepestBand, db);
                highestBand = std::max(highestBand, db);
            }
        highestWide = std::max(highestWide, gains.wideBandGainDb);
    }
    // Band gains rest at their target and only fall; the wide band rests
    // at its maximum volume.
    if (deepestBand > -1.0) return "no band took a dB off: " + std::to_string(deepestBand);
    if (highestBand > 1e-9) return "a band above its rest: " + std::to_string(highestBand);
    if (highestWide > 1e-9) return "the wide band above its rest: " + std::to_string(highestWide);
    return "";
}

class ChainShadowAgainstPlugin : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(ChainShadowAgainstPlugin, SameOutputAndMovingGains) {
    if (realPluginPath()[0] == '\0') GTEST_SKIP() << "this build has no dsp_aurelune.so";
    ScratchFolder scratch;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problem = runCase(GetParam(), scratch.path());
            std::fprintf(stderr, "%s\n", problem.empty() ? "agreed" : problem.c_str());
            std::exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "agreed");
}

INSTANTIATE_TEST_SUITE_P(Real, ChainShadowAgainstPlugin, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace aurelune::cli::test
