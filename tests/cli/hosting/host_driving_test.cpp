// How the host drives a plug-in, seen through the stand-in: the order of the
// entries, what it stores in the module record, the blocks it hands over, and
// that every frame comes back in place. These runs keep the delay (what a
// player plays), so the stand-in's output is all there is to see.

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

// What the stand-in makes of `input`: each value becomes offset minus the
// previous value of its channel.
std::vector<int16_t> standinOutput(const Audio& input, int offset) {
    std::vector<int16_t> expected(input.samples.size());
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        const int previous =
            i >= static_cast<std::size_t>(input.channels) ? input.samples[i - input.channels] : 0;
        expected[i] = static_cast<int16_t>(std::clamp(offset - previous, -32768, 32767));
    }
    return expected;
}

class StandinHost : public CliTest {
protected:
    RunResult process(std::vector<std::string> extra, const std::string& in,
                      const std::string& out) {
        std::vector<std::string> arguments = {"process", "--keep-delay", "-y", "--plugin",
                                              standinPluginPath()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(in);
        arguments.push_back(out);
        RunOptions runOptions = options();
        runOptions.environment.push_back({"AURELUNE_STANDIN_LOG", logPath});
        return runCli(arguments, runOptions);
    }
    std::string log() const { return readFileBytes(logPath); }

    std::string logPath = at("home/standin.log");
};

TEST_F(StandinHost, DrivesTheModuleThroughTheHeaderFromInitToQuit) {
    writeWav(at("in.wav"), makeTestSignal(2000, 2, 22050));
    const RunResult result = process({}, "in.wav", "out.wav");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    // Module 1 by default; blocks of 576 frames, the last one shorter; the
    // record's window is null and its instance the library's own handle.
    const std::vector<std::string> expected = {
        "header",
        "getModule 1",
        "getModule 1",
        "init 1 parent=null instance=self offset=0 config=" + at("config"),
        "modify 1 frames=576 bits=16 channels=2 rate=22050",
        "modify 1 frames=576 bits=16 channels=2 rate=22050",
        "modify 1 frames=576 bits=16 channels=2 rate=22050",
        "modify 1 frames=272 bits=16 channels=2 rate=22050",
        "quit 1",
    };
    EXPECT_EQ(lines(log()), expected);
}

TEST_F(StandinHost, EmptyInputStillRunsInitAndQuit) {
    writeWav(at("in.wav"), makeTestSignal(0, 1, 8000));
    const RunResult result = process({"--module", "0"}, "in.wav", "out.wav");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> logged = lines(log());
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "quit 0");
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) { return line.rfind("modify", 0) == 0; }),
              0);
    const Audio output = readAudio(at("out.wav"));
    EXPECT_EQ(output.frames(), 0);
    EXPECT_EQ(output.channels, 1);
    EXPECT_EQ(output.sampleRate, 8000);
}

struct Layout {
    int channels;
    int blockFrames;
    int sampleRate;
};

class EveryFrameInPlace : public StandinHost, public ::testing::WithParamInterface<Layout> {};

TEST_P(EveryFrameInPlace, OutputIsThePluginsRewriteOfEachFrame) {
    const Layout layout = GetParam();
    const Audio input = makeTestSignal(5000, layout.channels, layout.sampleRate);
    writeWav(at("in.wav"), input);
    const RunResult result =
        process({"--block", std::to_string(layout.blockFrames)}, "in.wav", "out.wav");
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const Audio output = readAudio(at("out.wav"));
    // Above 48 kHz the header is WAVE_FORMAT_EXTENSIBLE, as the format asks.
    EXPECT_EQ(output.format,
              (layout.sampleRate > 48000 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | SF_FORMAT_PCM_16);
    EXPECT_EQ(output.channels, layout.channels);
    EXPECT_EQ(output.sampleRate, layout.sampleRate);
    EXPECT_EQ(output.samples, standinOutput(input, 0));

    // Every block is whole but the last.
    const std::vector<std::string> logged = lines(log());
    const long long blocks = (5000 + layout.blockFrames - 1) / layout.blockFrames;
    const long long modifies =
        std::count_if(logged.begin(), logged.end(),
                      [](const std::string& line) { return line.rfind("modify", 0) == 0; });
    EXPECT_EQ(modifies, blocks);
}

INSTANTIATE_TEST_SUITE_P(Cli, EveryFrameInPlace,
                         ::testing::Values(Layout{2, 576, 44100}, Layout{2, 1, 44100},
                                           Layout{2, 577, 48000}, Layout{2, 4096, 44100},
                                           Layout{2, 8192, 22050}, Layout{1, 576, 44100},
                                           Layout{1, 1, 8000}, Layout{1, 4096, 96000}));

TEST_F(StandinHost, SettingsFileIsUsedForTheRunWithoutTouchingTheUsersFile) {
    const Audio input = makeTestSignal(3000, 2, 44100);
    writeWav(at("in.wav"), input);
    writeFileBytes(at("config/tonalith.ini"), "Offset=7\n");
    writeFileBytes(at("preset.ini"), "[Common]\nOffset=100\n");
    const FolderSnapshot userConfig = snapshotFolder(at("config"));

    // Without --settings the user's file is the plug-in's.
    ASSERT_EQ(process({}, "in.wav", "user.wav").exitStatus, 0);
    EXPECT_EQ(readAudio(at("user.wav")).samples, standinOutput(input, 7));

    writeFileBytes(logPath, "");
    const RunResult result = process({"--settings", "preset.ini"}, "in.wav", "preset.wav");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readAudio(at("preset.wav")).samples, standinOutput(input, 100));

    // The plug-in saw a private folder, which is gone again, and the user's
    // folder and the preset are as they were.
    const std::vector<std::string> logged = lines(log());
    ASSERT_GE(logged.size(), 4u);
    const std::string initLine = logged[3];
    const std::string prefix = "init 1 parent=null instance=self offset=100 config=";
    ASSERT_EQ(initLine.rfind(prefix, 0), 0u) << initLine;
    const std::string privateFolder = initLine.substr(prefix.size());
    EXPECT_EQ(privateFolder.rfind(at("tmp/aurelune-settings-"), 0), 0u) << privateFolder;
    struct stat status {};
    EXPECT_NE(stat(privateFolder.c_str(), &status), 0) << "left behind: " << privateFolder;
    EXPECT_EQ(snapshotFolder(at("tmp")), FolderSnapshot{});
    EXPECT_EQ(snapshotFolder(at("config")), userConfig);
    EXPECT_EQ(readFileBytes(at("preset.ini")), "[Common]\nOffset=100\n");
}

// Compressed input reaches the plug-in as the 16-bit frames its decoder
// gives, at the file's own rate.
TEST_F(StandinHost, DecodesCompressedInput) {
    struct Compressed {
        const char* name;
        int format;
    };
    const Compressed formats[] = {
        {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const Compressed& compressed : formats) {
        if (!writeAudio(at(compressed.name), makeTestSignal(6000, 2, 32000), compressed.format)) {
            std::printf("this libsndfile cannot write %s; not tested\n", compressed.name);
            continue;
        }
        const Audio decoded = ffmpegDecode(at(compressed.name), 2, 32000);
        const RunResult result = process({}, compressed.name, "out.wav");
        ASSERT_EQ(result.exitStatus, 0) << compressed.name << ": " << result.err;
        const Audio output = readAudio(at("out.wav"));
        EXPECT_EQ(output.sampleRate, 32000) << compressed.name;
        EXPECT_EQ(output.channels, 2) << compressed.name;
        EXPECT_EQ(output.samples, standinOutput(decoded, 0)) << compressed.name;
    }
}

// Floating-point files: full scale 1.0 becomes 32768, rounded to nearest and
// clipped, whatever the file's own peak.
TEST_F(StandinHost, FloatingPointInputIsScaledFromFullScale) {
    struct Case {
        double value;
        int16_t decoded;
    };
    const Case cases[] = {{0.0, 0},         {0.5, 16384},
                          {-0.5, -16384},   {0.25 / 32768, 0},
                          {1.0 / 32768, 1}, {-1.0, -32768},
                          {1.0, 32767},     {1.5, 32767},
                          {-3.0, -32768},   {1000.4 / 32768, 1000},
                          {0.0, 0}};  // the stand-in shows each value one frame late
    for (int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
        SF_INFO info{};
        info.channels = 1;
        info.samplerate = 44100;
        info.format = SF_FORMAT_WAV | subtype;
        SNDFILE* file = sf_open(at("float.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        Audio expectedInput;
        expectedInput.channels = 1;
        for (const Case& c : cases) {
            sf_writef_double(file, &c.value, 1);
            expectedInput.samples.push_back(c.decoded);
        }
        sf_close(file);

        const RunResult result = process({}, "float.wav", "out.wav");
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readAudio(at("out.wav")).samples, standinOutput(expectedInput, 0))
            << (subtype == SF_FORMAT_FLOAT ? "float" : "double");
    }
}

TEST_F(StandinHost, ProgressLineAndSummaryOnlyOnATerminal) {
    // Three seconds in blocks that take a while, so the line is redrawn with
    // a speed and a time left.
    writeWav(at("in.wav"), makeTestSignal(3 * 44100, 2, 44100));
    RunOptions runOptions = options();
    runOptions.stderrIsTerminal = true;
    runOptions.environment.push_back({"AURELUNE_STANDIN_DELAY_MS", "15"});
    const std::vector<std::string> arguments = {"process", "--plugin", standinPluginPath(),
                                                "--block", "4096", "in.wav", "out.wav"};
    const RunResult result = runCli(arguments, runOptions);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("\rprocessing ["), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" of 0:03, 0:00 elapsed, 0:0"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" left, "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("x\033[K"), std::string::npos) << result.err;
    // The line is erased and one summary line is left.
    const std::string summary = "\r\033[Kaurelune: 1 file, 0:03 of audio in ";
    const std::size_t at = result.err.rfind(summary);
    ASSERT_NE(at, std::string::npos) << result.err;
    EXPECT_NE(result.err.find("x real time)\r\n", at), std::string::npos) << result.err;
    // Every redraw fits the terminal's 80 columns.
    std::istringstream redraws(result.err);
    for (std::string redraw; std::getline(redraws, redraw, '\r');) {
        const std::size_t escape = redraw.find("\033[K");
        EXPECT_LT(escape == std::string::npos ? redraw.size() : escape, 80u) << redraw;
    }

    // Quiet, or not a terminal: nothing at all.
    runOptions.environment.clear();
    std::vector<std::string> quiet = arguments;
    quiet.insert(quiet.begin() + 1, {"-q", "-y"});
    EXPECT_EQ(runCli(quiet, runOptions).err, "");
    runOptions.stderrIsTerminal = false;
    quiet.erase(quiet.begin() + 1);
    EXPECT_EQ(runCli(quiet, runOptions).err, "");
}

TEST_F(StandinHost, InfoListsEveryModuleAndAboutCallsModuleZerosConfigure) {
    RunOptions runOptions = options();
    runOptions.environment.push_back({"AURELUNE_STANDIN_LOG", logPath});
    const RunResult info = runCli({"info", "--plugin", standinPluginPath()}, runOptions);
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_NE(info.out.find("description: Aurelune test stand-in\n"), std::string::npos);
    EXPECT_NE(info.out.find("version:     0x20\n"), std::string::npos);
    EXPECT_NE(info.out.find("module 0:    STAND-IN ON\nmodule 1:    STAND-IN OFF\n"),
              std::string::npos)
        << info.out;
    EXPECT_EQ(lines(log()),
              (std::vector<std::string>{"header", "getModule 0", "getModule 1", "getModule 2"}));

    writeFileBytes(logPath, "");
    const RunResult about = runCli({"about", "--plugin", standinPluginPath()}, runOptions);
    ASSERT_EQ(about.exitStatus, 0) << about.err;
    EXPECT_EQ(about.out, "Stand-in about box\n");
    EXPECT_EQ(lines(log()),
              (std::vector<std::string>{"header", "getModule 0", "configure 0 parent=null"}));
}

}  // namespace
}  // namespace aurelune::cli::test
