// The host with this build's sound: `info` and `about` with the real
// plug-in, dsp_aurelune.so, loaded from its default place next to the
// executable; `process` and `demo` with the engine the plug-in is built
// from (the two give the same bits: engine_versus_plugin_test.cpp).

#include <sndfile.h>

#include <cstdlib>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

// Every stage off and the pre-amplifier at one half: what comes out is the
// input halved, give or take the dither's rounding.
constexpr const char* kHalvingPreset =
    "[Common]\nPre amplifier=0.5\nPost amplifier=1\n"
    "[Singleband Compressor]\nEnabled=0\n"
    "[Multiband Compressor]\nEnabled=0\nDelay enabled=0\n"
    "[Stereo]\nEnabled=0\nDelay enabled=0\n";

class RealPlugin : public CliTest {
protected:
    void SetUp() override {
        if (realPluginPath()[0] == '\0') GTEST_SKIP() << "this build has no dsp_aurelune.so";
    }
};

TEST_F(RealPlugin, InfoShowsTheHeaderAndBothModules) {
    const RunResult result = run({"info"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find(std::string("plug-in:     ") + realPluginPath() + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("description: Aurelune by Orvandel\n"), std::string::npos);
    EXPECT_NE(result.out.find("version:     0x20\n"), std::string::npos);
    EXPECT_NE(result.out.find("module 0:    DISPLAY ON\nmodule 1:    DISPLAY OFF\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("module 2"), std::string::npos);
}

TEST_F(RealPlugin, AboutPrintsTheAboutBox) {
    const RunResult result = run({"about"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out.rfind("Configuration\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("Aurelune by Orvandel"), std::string::npos);
    EXPECT_NE(result.out.find("Advantages of Tessaphon:\n"), std::string::npos);
}

class BlockSizeInvariance : public RealPlugin, public ::testing::WithParamInterface<int> {};

// The chain runs value by value and draws one dither value per sample value,
// so how the host cuts the stream into blocks changes nothing, to the bit.
TEST_P(BlockSizeInvariance, AnyBlockSizeGivesTheSameOutput) {
    const int channels = GetParam();
    // Longer than the plug-in's delay, so processed audio reaches the output.
    const Audio input = makeTestSignal(12000, channels, 44100, 3);
    writeWav(at("in.wav"), input);
    ASSERT_EQ(run({"process", "in.wav", "reference.wav"}).exitStatus, 0);
    const Audio reference = readAudio(at("reference.wav"));
    ASSERT_EQ(reference.channels, channels);
    ASSERT_EQ(reference.frames(), input.frames());
    EXPECT_NE(reference.samples, input.samples);

    for (const char* block : {"1", "577", "4096", "12000", "100000"}) {
        const std::string name = std::string("block-") + block + ".wav";
        const RunResult result = run({"process", "--block", block, "in.wav", name});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readAudio(at(name)).samples, reference.samples) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, BlockSizeInvariance, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& caseInfo) {
                             return caseInfo.param == 1 ? std::string("Mono")
                                                        : std::string("Stereo");
                         });

TEST_F(RealPlugin, FlacOutputMatchesWavOutput) {
    writeWav(at("in.wav"), makeTestSignal(6000, 2, 48000, 5));
    ASSERT_EQ(run({"process", "in.wav", "out.wav"}).exitStatus, 0);
    ASSERT_EQ(run({"process", "in.wav", "out.flac"}).exitStatus, 0);
    const Audio flac = readAudio(at("out.flac"));
    EXPECT_EQ(flac.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(flac.sampleRate, 48000);
    EXPECT_EQ(flac.samples, readAudio(at("out.wav")).samples);
}

class SettingsPreset : public RealPlugin, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsPreset, PresetTakesEffectAndTheUsersFileStaysAsItWas) {
    const Audio input = makeTestSignal(5000, 2, 44100, 9);
    writeWav(at("in.wav"), input);
    const std::string userSettings = "[Common]\nPre amplifier=3\n; the user's own\n";
    writeFileBytes(at("config/tonalith.ini"), userSettings);
    writeFileBytes(at("preset.ini"), kHalvingPreset);
    const FolderSnapshot userConfig = snapshotFolder(at("config"));

    const RunResult result =
        run({"process", "--module", GetParam(), "--settings", "preset.ini", "in.wav", "out.wav"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const Audio output = readAudio(at("out.wav"));
    ASSERT_EQ(output.samples.size(), input.samples.size());
    for (std::size_t i = 0; i < input.samples.size(); ++i)
        ASSERT_LE(std::abs(output.samples[i] - input.samples[i] * 0.5), 1.0) << "value " << i;

    EXPECT_EQ(snapshotFolder(at("config")), userConfig);
    EXPECT_EQ(snapshotFolder(at("tmp")), FolderSnapshot{});
    EXPECT_EQ(readFileBytes(at("preset.ini")), kHalvingPreset);
}

INSTANTIATE_TEST_SUITE_P(Cli, SettingsPreset, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& caseInfo) {
                             return std::string("Module") + caseInfo.param;
                         });

TEST_F(RealPlugin, UsersSettingsFileIsReadWithoutSettingsOption) {
    const Audio input = makeTestSignal(5000, 1, 44100, 11);
    writeWav(at("in.wav"), input);
    writeFileBytes(at("config/tonalith.ini"), kHalvingPreset);
    ASSERT_EQ(run({"process", "in.wav", "out.wav"}).exitStatus, 0);
    const Audio output = readAudio(at("out.wav"));
    ASSERT_EQ(output.samples.size(), input.samples.size());
    for (std::size_t i = 0; i < input.samples.size(); ++i)
        ASSERT_LE(std::abs(output.samples[i] - input.samples[i] * 0.5), 1.0) << "value " << i;
}

TEST_F(RealPlugin, DemoWritesBothFilesAndTheSummaryTheSameOnEveryRun) {
    const RunResult first = run({"demo"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const RunResult second = run({"demo", "again"});
    ASSERT_EQ(second.exitStatus, 0) << second.err;

    for (const char* header : {"peak dBFS", "RMS dBFS", "correlation", "mono RMS dBFS"})
        EXPECT_NE(first.out.find(header), std::string::npos) << header;
    EXPECT_NE(first.out.find("\ndemo-input.wav "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("\ndemo-output.wav "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("processed by the engine in blocks of 576 frames"),
              std::string::npos)
        << first.out;

    const Audio input = readAudio(at("aurelune-demo/demo-input.wav"));
    const Audio output = readAudio(at("aurelune-demo/demo-output.wav"));
    EXPECT_EQ(input.channels, 2);
    EXPECT_EQ(input.sampleRate, 44100);
    EXPECT_EQ(output.frames(), input.frames());
    EXPECT_NE(output.samples, input.samples);
    EXPECT_EQ(readAudio(at("again/demo-input.wav")).samples, input.samples);
    EXPECT_EQ(readAudio(at("again/demo-output.wav")).samples, output.samples);
    // Same table, other folder names in the header lines.
    EXPECT_EQ(first.out.substr(first.out.find("\n\n")), second.out.substr(second.out.find("\n\n")));
}

}  // namespace
}  // namespace aurelune::cli::test
