// Every command that writes a file keeps the rules of `process`: an output
// that exists stays unless -y, an output that is the input (by any name or
// link) is always refused; a device or pipe named as the output gets the
// audio like standard output; and what is not audio never goes where audio
// goes.

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <sstream>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;  // "{standin}" is replaced
    const char* reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

const Refusal kRefusals[] = {
    {"PlayOverItsInput",
     {"play", "--plugin", "{standin}", "--module", "1", "--output", "in.wav", "--fast", "in.wav"},
     "cannot write in.wav: it is the input in.wav (name another output)"},
    {"PlayOverItsInputEvenWithOverwrite",
     {"play", "-y", "--plugin", "{standin}", "--module", "1", "--output", "in.wav", "--fast",
      "in.wav"},
     "cannot write in.wav: it is the input in.wav"},
    {"PlayOverALinkToItsInput",
     {"play", "-y", "--plugin", "{standin}", "--module", "1", "--output", "link.wav", "--fast",
      "in.wav"},
     "cannot write link.wav: it is the input in.wav"},
    {"PlayOverAnExistingFile",
     {"play", "--plugin", "{standin}", "--module", "1", "--output", "existing.wav", "--fast",
      "in.wav"},
     "existing.wav exists (--overwrite replaces it)"},
    {"DemoOverEarlierDemoFiles",
     {"demo", "--plugin", "{standin}", "old"},
     "old/demo-output.wav exists (--overwrite replaces it)"},
    {"DemoOutputLinkedToItsInput",
     {"demo", "-y", "--plugin", "{standin}", "linked"},
     "cannot write linked/demo-output.wav: it is the input linked/demo-input.wav"},
};

class OutputRules : public CliTest {
protected:
    void SetUp() override {
        writeWav(at("in.wav"), makeTestSignal(2000, 2, 44100));
        writeFileBytes(at("existing.wav"), "an earlier result\n");
        ASSERT_EQ(symlink("in.wav", at("link.wav").c_str()), 0);
        mkdir(at("old").c_str(), 0755);
        writeFileBytes(at("old/demo-input.wav"), "an earlier demo\n");
        writeFileBytes(at("old/demo-output.wav"), "an earlier demo\n");
        mkdir(at("linked").c_str(), 0755);
        writeFileBytes(at("linked/demo-input.wav"), "an earlier demo\n");
        ASSERT_EQ(symlink("demo-input.wav", at("linked/demo-output.wav").c_str()), 0);
    }

    std::vector<std::string> withStandin(std::vector<std::string> arguments) const {
        for (std::string& argument : arguments)
            if (argument == "{standin}") argument = standinPluginPath();
        return arguments;
    }
};

class OutputRefusals : public OutputRules, public ::testing::WithParamInterface<Refusal> {};

TEST_P(OutputRefusals, StatusFourAndNothingChanged) {
    const FolderSnapshot before = snapshotFolder(scratch.path());
    const RunResult result = run(withStandin(GetParam().arguments));
    expectOneLineFailure(result, 4, GetParam().reason);
    EXPECT_EQ(snapshotFolder(scratch.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cli, OutputRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(OutputRules, OverwriteLetsPlayAndDemoReplaceTheirEarlierFiles) {
    const RunResult played = run(withStandin({"play", "-y", "--plugin", "{standin}", "--module",
                                              "1", "--output", "existing.wav", "--fast", "in.wav"}));
    ASSERT_EQ(played.exitStatus, 0) << played.err;
    EXPECT_EQ(readAudio(at("existing.wav")).frames(), 2000);

    const RunResult demo = run(withStandin({"demo", "-y", "--plugin", "{standin}", "old"}));
    ASSERT_EQ(demo.exitStatus, 0) << demo.err;
    EXPECT_GT(readAudio(at("old/demo-output.wav")).frames(), 0);
}

// A missing --output-dir is made, with the folders above it; a run refused
// before any work makes none.
TEST_F(OutputRules, MissingOutputFolderIsMadeOnlyForARunThatGoesAhead) {
    writeWav(at("other.wav"), makeTestSignal(1000, 2, 44100));
    const RunResult refused = run(withStandin({"process", "--plugin", "{standin}", "--format",
                                               "aiff", "in.wav", "--output-dir", "new/done"}));
    EXPECT_EQ(refused.exitStatus, 2) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(at("new")));

    const RunResult result = run(withStandin(
        {"process", "--plugin", "{standin}", "in.wav", "other.wav", "--output-dir", "new/done"}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readAudio(at("new/done/in.wav")).frames(), 2000);
    EXPECT_EQ(readAudio(at("new/done/other.wav")).frames(), 1000);
}

// /dev/null takes the audio (a run for its report alone); the report still
// goes to standard output, which carries no audio.
TEST_F(OutputRules, DeviceOutputIsWrittenLikeStandardOutput) {
    const RunResult result = run(
        withStandin({"process", "--report", "--plugin", "{standin}", "in.wav", "/dev/null",
                     "--format", "wav"}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("in.wav -> /dev/null"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

// With the audio on standard output the report and the warnings go to
// standard error, so the stream is the same file as one written by name.
TEST_F(OutputRules, ReportBesideAudioOnStandardOutputGoesToStandardError) {
    ASSERT_EQ(run(withStandin({"process", "--plugin", "{standin}", "in.wav", "named.wav"})).exitStatus, 0);
    const RunResult result = run(withStandin(
        {"process", "--report", "--plugin", "{standin}", "in.wav", "-", "--format", "wav"}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Standard output gets the WAV as it is made, its sizes left open: the
    // same audio as the named file.
    writeFileBytes(at("piped.wav"), result.out);
    EXPECT_TRUE(ffmpegDecode(at("piped.wav"), 2, 44100).samples ==
                ffmpegDecode(at("named.wav"), 2, 44100).samples);
    EXPECT_NE(result.err.find("in.wav -> -"), std::string::npos) << result.err;
}

// A lossy output's side of the report is the file as written, decoded back:
// the figures `analyze` gives for it.
TEST_F(OutputRules, ReportOfALossyOutputMeasuresTheFileAsWritten) {
    writeWav(at("in48.wav"), makeTestSignal(48000, 2, 48000));
    const RunResult result = run(withStandin({"process", "--report", "--quality", "0", "--plugin",
                                              "{standin}", "in48.wav", "out.opus"}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const RunResult analyzed = run({"analyze", "--json", "out.opus"});
    ASSERT_EQ(analyzed.exitStatus, 0) << analyzed.err;
    const std::size_t key = analyzed.out.find("\"integrated_lufs\": ");
    ASSERT_NE(key, std::string::npos) << analyzed.out;
    char written[32];
    std::snprintf(written, sizeof written, "%.1f", std::stod(analyzed.out.substr(key + 19)));
    // "  integrated loudness  <input> LUFS  <output> LUFS  <change> LU"
    const std::size_t row = result.out.find("  integrated loudness");
    ASSERT_NE(row, std::string::npos) << result.out;
    std::istringstream cells(result.out.substr(row + 21, result.out.find('\n', row) - row - 21));
    std::string input, unit, output;
    cells >> input >> unit >> output;
    EXPECT_EQ(output, written) << result.out << "analyze: " << analyzed.out;
    EXPECT_EQ(result.out.find("before the"), std::string::npos) << result.out;

    // Standard output cannot be read back: the figures say what they are.
    const RunResult piped = run(withStandin({"process", "--report", "--plugin", "{standin}",
                                             "in48.wav", "-", "--format", "opus"}));
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_NE(piped.err.find("(output: the chain's output before the Opus encoder; standard "
                             "output cannot be read back)"),
              std::string::npos)
        << piped.err;
}

// --loudness keeps the chain's results in a scratch file in $TMPDIR, where
// the user has the room for them, never in /tmp regardless.
TEST_F(OutputRules, LoudnessKeepsItsScratchFileInTmpdir) {
    RunOptions elsewhere = options();
    elsewhere.environment.push_back({"TMPDIR", at("no-such-folder")});
    const RunResult refused = runCli({"process", "--loudness", "-20", "in.wav", "out.wav"}, elsewhere);
    expectOneLineFailure(refused, 1, "no-such-folder");
    EXPECT_FALSE(std::filesystem::exists(at("out.wav")));
    elsewhere.environment.back().second = at("tmp");
    const RunResult result = runCli({"process", "--loudness", "-20", "in.wav", "out.wav"}, elsewhere);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}

// A delivery run's report: the target and the ceiling beside what the file
// as written reached. The limiter holds the chain's output under the
// ceiling; in a lossy file the encoder's own peaks may cross it, and the
// file is then encoded again with the limiter's ceiling lowered for them,
// which the report says.
struct Delivery {
    const char* output;
    double target;
    bool reencoded;  // the encoder's peaks took another try (seen once, at these levels)
};

TEST_F(OutputRules, DeliveryReportSaysWhatTheFileReached) {
    // Dense pink noise, the kind of programme whose encoding overshoots.
    ASSERT_TRUE(runShell("ffmpeg -nostdin -v error -f lavfi -i "
                         "'anoisesrc=color=pink:seed=7:amplitude=0.3:r=44100:d=5' -c:a pcm_s16le '" +
                         at("noise.wav") + "'"));
    for (const Delivery& delivery : {Delivery{"noise-out.wav", -12, false}, Delivery{"noise.mp3", -13, true}}) {
        SCOPED_TRACE(delivery.output);
        char target[16];
        std::snprintf(target, sizeof target, "%g", delivery.target);
        const RunResult result =
            run({"process", "--report", "--loudness", target, "noise.wav", delivery.output});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        double lufs = 0;
        double dbtp = 0;
        const std::size_t said = result.out.find("loudness target: " + std::string(target) + ".0 LUFS, gain ");
        const std::size_t ceiling = result.out.find("true-peak ceiling: -1.0 dBTP, reached: ");
        ASSERT_NE(said, std::string::npos) << result.out;
        ASSERT_NE(ceiling, std::string::npos) << result.out;
        ASSERT_EQ(std::sscanf(result.out.c_str() + result.out.find("reached: ", said) + 9, "%lf LUFS",
                              &lufs), 1);
        ASSERT_EQ(std::sscanf(result.out.c_str() + ceiling + 39, "%lf dBTP", &dbtp), 1);
        EXPECT_NEAR(lufs, delivery.target, 0.1) << result.out;
        EXPECT_LE(dbtp, -1.0) << result.out;
        // What the file holds: at least what analyze's 4x meter finds (the
        // check's interpolator is finer).
        const RunResult analyzed = run({"analyze", "--json", delivery.output});
        const std::size_t key = analyzed.out.find("\"true_peak_dbtp\": [");
        ASSERT_NE(key, std::string::npos) << analyzed.out;
        EXPECT_GE(dbtp, std::stod(analyzed.out.substr(key + 19)) - 0.005) << analyzed.out;
        EXPECT_EQ(result.out.find("over the ceiling in the file"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("the MP3 encoder adds peaks of its own, so the limiter's") !=
                      std::string::npos,
                  delivery.reencoded)
            << result.out;
    }
}

// A promise no try can keep fails the file, naming it, the promise and what
// was reached, and writes nothing: the limiter cannot make a programme of
// sparse hits as loud as a dense one, and an encoder's peaks on the loudest
// dense programme leave no room under the ceiling.
struct MissedDelivery {
    const char* name;
    const char* input;
    const char* output;
    const char* loudness;
    const char* why;  // besides "OUTPUT: reaches "
};

TEST_F(OutputRules, AMissedDeliveryFailsTheFileAndSaysWhatItReached) {
    ASSERT_TRUE(runShell("ffmpeg -nostdin -v error -f lavfi -i "
                         "'anoisesrc=color=pink:seed=7:amplitude=0.3:r=44100:d=5' -c:a pcm_s16le '" +
                         at("noise.wav") + "'"));
    ASSERT_TRUE(runShell("ffmpeg -nostdin -v error -f lavfi -i "
                         "\"aevalsrc='0.9*exp(-40*mod(t,0.75))*sin(2*PI*80*t)':s=44100:d=6\" -ac 2 "
                         "-c:a pcm_s16le '" + at("hits.wav") + "'"));
    const MissedDelivery cases[] = {
        {"sparse hits", "hits.wav", "hits-out.wav", "-8", "the limiter cannot make it louder under -1.0 dBTP"},
        {"loudest noise in MP3", "noise.wav", "noise.mp3", "-12", "in the MP3 file after "},
    };
    for (const MissedDelivery& c : cases) {
        SCOPED_TRACE(c.name);
        FolderSnapshot before = snapshotFolder(scratch.path());
        const RunResult result =
            run({"process", "--log", "run.log", "--loudness", c.loudness, c.input, c.output});
        expectOneLineFailure(result, 6, std::string(c.output) + ": reaches ");
        EXPECT_NE(result.err.find(c.why), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("; nothing written"), std::string::npos) << result.err;
        FolderSnapshot after = snapshotFolder(scratch.path());
        after.erase("run.log");
        before.erase("run.log");
        EXPECT_EQ(after, before);
        const std::string log = readFileBytes(at("run.log"));
        EXPECT_NE(log.find("\"status\": \"failed\", \"exit\": 6"), std::string::npos) << log;
        std::remove(at("run.log").c_str());
    }
}

}  // namespace
}  // namespace aurelune::cli::test
