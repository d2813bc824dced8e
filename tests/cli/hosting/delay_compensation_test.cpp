// The engine's delay taken out: the output lines up with the input, has its
// length and keeps the chain's tail; a gapless album joins as one piece; and
// files processed side by side (in threads) each equal the file processed
// alone. (That the engine gives the plug-in library's bits is
// engine_versus_plugin_test.cpp.)

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

struct LatencyCase {
    const char* name;
    const char* settings;     // tonalith.ini of the run
    long long latencyFrames;  // the chain's delay, independent of the channel count
};

const LatencyCase kLatencyCases[] = {
    {"Defaults", "", 4096},
    {"StagesOffDelaysKept",
     "[Singleband Compressor]\nEnabled=0\n[Multiband Compressor]\nEnabled=0\nDelay enabled=1\n"
     "[Stereo]\nEnabled=0\nDelay enabled=1\n",
     3072},
    {"StereoImageOnly",
     "[Multiband Compressor]\nEnabled=0\nDelay enabled=0\n[Stereo]\nEnabled=1\n", 2048},
    {"MultibandOnly", "[Stereo]\nEnabled=0\nDelay enabled=0\n", 2048},
    {"EveryStageOff",
     "[Singleband Compressor]\nEnabled=0\n[Multiband Compressor]\nEnabled=0\nDelay enabled=0\n"
     "[Stereo]\nEnabled=0\nDelay enabled=0\n",
     0},
};

class EngineFiles : public CliTest {
protected:
    RunResult process(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "process");
        return run(arguments);
    }
};

class DelayCompensation
    : public EngineFiles,
      public ::testing::WithParamInterface<std::tuple<LatencyCase, int>> {};

// The compensated output is the player's output of the input followed by the
// latency's silence, from the latency on.
TEST_P(DelayCompensation, OutputIsThePlayersOutputOfThePaddedInputFromTheLatencyOn) {
    const auto& [latencyCase, channels] = GetParam();
    writeFileBytes(at("preset.ini"), latencyCase.settings);
    const Audio input = makeTestSignal(15000, channels, 44100, 21);
    writeWav(at("in.wav"), input);
    writeWav(at("padded.wav"), withSilence(input, latencyCase.latencyFrames));

    RunResult result = process({"--settings", "preset.ini", "in.wav", "aligned.wav"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    result = process({"--keep-delay", "--settings", "preset.ini", "padded.wav", "played.wav"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const Audio aligned = readAudio(at("aligned.wav"));
    const Audio played = readAudio(at("played.wav"));
    ASSERT_EQ(aligned.frames(), input.frames());
    EXPECT_EQ(aligned.samples,
              framesOf(played, latencyCase.latencyFrames, input.frames()).samples);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DelayCompensation,
    ::testing::Combine(::testing::ValuesIn(kLatencyCases), ::testing::Values(1, 2)),
    [](const ::testing::TestParamInfo<std::tuple<LatencyCase, int>>& caseInfo) {
        return std::string(std::get<0>(caseInfo.param).name) +
               (std::get<1>(caseInfo.param) == 1 ? "Mono" : "Stereo");
    });

double peakOf(const Audio& audio, long long from, long long count) {
    int peak = 0;
    for (long long i = from * audio.channels; i < (from + count) * audio.channels; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(audio.samples[static_cast<std::size_t>(i)])));
    return 20.0 * std::log10(std::max(peak, 1) / 32768.0);
}

// A beep in the last 50 ms: the player's output has lost it, the
// compensated output has it where the input has it.
TEST_F(EngineFiles, BeepAtTheVeryEndSurvives) {
    const int rate = 44100;
    const long long frames = 2 * rate;
    const long long beep = rate / 20;
    Audio input;
    input.channels = 2;
    input.sampleRate = rate;
    input.samples.assign(static_cast<std::size_t>(frames * 2), 0);
    for (long long i = frames - beep; i < frames; ++i) {
        const auto value = static_cast<int16_t>(16000.0 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
        input.samples[static_cast<std::size_t>(2 * i)] = value;
        input.samples[static_cast<std::size_t>(2 * i + 1)] = value;
    }
    writeWav(at("beep.wav"), input);
    ASSERT_EQ(process({"beep.wav", "aligned.wav"}).exitStatus, 0);
    ASSERT_EQ(process({"--keep-delay", "beep.wav", "played.wav"}).exitStatus, 0);

    const Audio aligned = readAudio(at("aligned.wav"));
    const Audio played = readAudio(at("played.wav"));
    ASSERT_EQ(aligned.frames(), frames);
    EXPECT_GT(peakOf(aligned, frames - beep, beep), -12.0);
    EXPECT_LT(peakOf(played, frames - beep, beep), -60.0);
    // Before the beep the compensated output is as quiet as the input.
    EXPECT_LT(peakOf(aligned, 0, frames - beep - rate / 10), -60.0);
}

// An album processed as one gapless stream: the outputs, joined, are the
// output of the joined inputs, with the delay taken out or kept.
TEST_F(EngineFiles, GaplessOutputsJoinToTheOutputOfTheJoinedInputs) {
    const Audio first = makeTestSignal(30001, 2, 44100, 31);
    const Audio second = makeTestSignal(1234, 2, 44100, 32);
    const Audio third = makeTestSignal(25000, 2, 44100, 33);
    writeWav(at("1.wav"), first);
    writeWav(at("2.wav"), second);
    writeWav(at("3.wav"), third);
    writeWav(at("album.wav"), joined(joined(first, second), third));
    mkdir(at("out").c_str(), 0755);

    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--keep-delay"}}) {
        std::vector<std::string> arguments = {"-y", "--gapless", "1.wav", "2.wav", "3.wav",
                                              "--output-dir", "out", "--format", "flac"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        RunResult result = process(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        arguments = {"-y", "album.wav", "album-out.wav"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        result = process(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;

        const Audio one = readAudio(at("out/1.flac"));
        const Audio two = readAudio(at("out/2.flac"));
        const Audio three = readAudio(at("out/3.flac"));
        EXPECT_EQ(one.frames(), first.frames());
        EXPECT_EQ(two.frames(), second.frames());
        EXPECT_EQ(three.frames(), third.frames());
        EXPECT_EQ(joined(joined(one, two), three).samples,
                  readAudio(at("album-out.wav")).samples)
            << (extra.empty() ? "compensated" : "delay kept");
    }
}

// Many files at once, each on a thread and a chain of its own: every output is what
// processing that file alone gives (the chain's state and the dither's
// random numbers start afresh for each).
TEST_F(EngineFiles, FilesProcessedSideBySideEqualEachProcessedAlone) {
    struct Input {
        int channels;
        int sampleRate;
    };
    const Input inputs[] = {{2, 44100}, {1, 44100}, {2, 48000}, {1, 22050}, {2, 44100},
                            {2, 32000}, {1, 48000}, {2, 44100}, {2, 96000}, {1, 8000},
                            {2, 44100}, {2, 44100}};
    std::vector<std::string> arguments = {"--jobs", "8", "--output-dir", "out"};
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        writeWav(at(name), makeTestSignal(9000 + 1000 * static_cast<long long>(i),
                                          inputs[i].channels, inputs[i].sampleRate,
                                          static_cast<unsigned>(40 + i)));
        arguments.push_back(name);
    }
    mkdir(at("out").c_str(), 0755);
    const RunResult result = process(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");

    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        ASSERT_EQ(process({name, "alone.wav", "-y"}).exitStatus, 0);
        EXPECT_EQ(readAudio(at("out/" + name)).samples, readAudio(at("alone.wav")).samples) << name;
    }
}

}  // namespace
}  // namespace aurelune::cli::test
