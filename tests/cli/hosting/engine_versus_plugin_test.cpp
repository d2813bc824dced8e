// The two ways `process` runs the sound processor give the same bits: the
// engine's own chain (the default) and the plug-in library of this build
// driven as a player drives it (--plugin), at any block size, mono and
// stereo, with the delay taken out and kept, and for a batch (threads on
// the engine, worker processes with a library). And the engine's meters,
// which the picture draws, move as a compressor's gains do.

#include <sys/stat.h>

#include <algorithm>
#include <ostream>

#include "cli/hosting/engine_processor.h"
#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

constexpr const char* kPreset =
    "[Common]\nPre amplifier=1.8\n[Singleband Compressor]\nMaximum value=12000\n"
    "[Multiband Compressor]\nMaximum volume - Band 2=300\nMaximum volume - Band 5=200\n";

struct PathCase {
    const char* name;
    int channels;
    int blockFrames;
    bool keepDelay;
    const char* settings;  // a --settings preset; null: the user's (absent) file, the defaults
    int module;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

const PathCase kCases[] = {
    {"Block1Mono", 1, 1, false, nullptr, 1},
    {"Block1Stereo", 2, 1, false, nullptr, 1},
    {"Block576Mono", 1, 576, false, nullptr, 1},
    {"Block576Stereo", 2, 576, false, nullptr, 1},
    {"Block4096Mono", 1, 4096, false, nullptr, 1},
    {"Block4096Stereo", 2, 4096, false, nullptr, 1},
    {"Block1MonoKeepDelay", 1, 1, true, nullptr, 1},
    {"Block1StereoKeepDelay", 2, 1, true, nullptr, 1},
    {"Block576MonoKeepDelay", 1, 576, true, nullptr, 1},
    {"Block576StereoKeepDelay", 2, 576, true, nullptr, 1},
    {"Block4096MonoKeepDelay", 1, 4096, true, nullptr, 1},
    {"Block4096StereoKeepDelay", 2, 4096, true, nullptr, 1},
    {"PresetStereo577", 2, 577, false, kPreset, 1},
    {"PresetMonoWindowModule1000", 1, 1000, false, kPreset, 0},
};

class EngineAndPlugin : public CliTest {
protected:
    void SetUp() override {
        if (realPluginPath()[0] == '\0') GTEST_SKIP() << "this build has no dsp_aurelune.so";
    }
};

class EngineAndPluginPaths : public EngineAndPlugin,
                             public ::testing::WithParamInterface<PathCase> {};

TEST_P(EngineAndPluginPaths, GiveTheSameBits) {
    const PathCase& c = GetParam();
    // Longer than the chain's delay, so processed audio reaches the output.
    writeWav(at("in.wav"), makeTestSignal(3 * 44100 / 2, c.channels, 44100, 11));
    std::vector<std::string> common = {"process", "--block", std::to_string(c.blockFrames),
                                       "--module", std::to_string(c.module)};
    if (c.keepDelay) common.push_back("--keep-delay");
    if (c.settings != nullptr) {
        writeFileBytes(at("preset.ini"), c.settings);
        common.insert(common.end(), {"--settings", "preset.ini"});
    }
    std::vector<std::string> engine = common, plugin = common;
    engine.insert(engine.end(), {"in.wav", "engine.wav"});
    plugin.insert(plugin.end(), {"--plugin", realPluginPath(), "in.wav", "plugin.wav"});
    RunResult result = run(engine);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    result = run(plugin);
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const Audio fromEngine = readAudio(at("engine.wav"));
    ASSERT_EQ(fromEngine.frames(), 3 * 44100 / 2);
    EXPECT_EQ(fromEngine.samples, readAudio(at("plugin.wav")).samples);
}

INSTANTIATE_TEST_SUITE_P(Real, EngineAndPluginPaths, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A batch: threads on the engine, a worker process per file with the
// library; every output the same.
TEST_F(EngineAndPlugin, BatchesGiveTheSameBits) {
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back("in" + std::to_string(i) + ".wav");
        writeWav(at(names.back()), makeTestSignal(7000 + 3000 * i, 1 + i % 2, 44100,
                                                  static_cast<unsigned>(60 + i)));
    }
    mkdir(at("engine").c_str(), 0755);
    mkdir(at("plugin").c_str(), 0755);
    std::vector<std::string> engine = {"process", "-j", "3", "--output-dir", "engine"};
    std::vector<std::string> plugin = {"process", "-j", "3", "--output-dir", "plugin",
                                       "--plugin", realPluginPath()};
    engine.insert(engine.end(), names.begin(), names.end());
    plugin.insert(plugin.end(), names.begin(), names.end());
    RunResult result = run(engine);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    result = run(plugin);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const std::string& name : names)
        EXPECT_EQ(readAudio(at("engine/" + name)).samples, readAudio(at("plugin/" + name)).samples)
            << name;
}

// The gains the picture draws are the chain's own meters, after every
// block: bands rest at their target and only fall, the wide band rests at
// its maximum volume, and on a loud signal both take something off.
TEST(EngineGains, MoveAsTheChainCompresses) {
    ScratchFolder scratch;
    EngineProcessor engine(scratch / "no-such-settings.ini");
    engine.start(2, 44100);
    Audio audio = makeTestSignal(3 * 44100, 2, 44100, 5);
    for (int16_t& value : audio.samples)
        value = static_cast<int16_t>(std::clamp(value * 4, -32768, 32767));
    double deepestBand = 0.0, highestBand = -1e9, deepestWide = 0.0, highestWide = -1e9;
    for (long long first = 0; first + 576 <= audio.frames(); first += 576) {
        ASSERT_EQ(engine.process(audio.samples.data() + first * 2, 576), 576);
        const GainSnapshot gains = *engine.gains();
        for (const auto& band : gains.bandGainDb)
            for (const double db : band) {
                deepestBand = std::min(deepestBand, db);
                highestBand = std::max(highestBand, db);
            }
        deepestWide = std::min(deepestWide, gains.wideBandGainDb);
        highestWide = std::max(highestWide, gains.wideBandGainDb);
    }
    EXPECT_LT(deepestBand, -1.0);
    EXPECT_LE(highestBand, 1e-9);
    EXPECT_LT(deepestWide, -1.0);
    EXPECT_LE(highestWide, 1e-9);
}

}  // namespace
}  // namespace aurelune::cli::test
