// `analyze` on a terminal: a progress line while it measures, as `process`
// has, erased before the figures, and one summary line; nothing of it with
// -q or when standard error is no terminal.

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

class AnalyzeProgress : public CliTest {};

TEST_F(AnalyzeProgress, OnATerminalOnly) {
    writeWav(at("in.wav"), makeTestSignal(5 * 44100, 2, 44100));
    RunOptions runOptions = options();
    runOptions.stderrIsTerminal = true;
    RunResult result = runCli({"analyze", "in.wav"}, runOptions);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("\rmeasuring ["), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" of 0:05, "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\r\033[Kaurelune: 1 file, 0:05 of audio in "), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.rfind("in.wav: 0:05.0, stereo, 44100 Hz\n", 0), 0u) << result.out;

    result = runCli({"analyze", "-q", "in.wav"}, runOptions);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    runOptions.stderrIsTerminal = false;
    result = runCli({"analyze", "in.wav", "in.wav"}, runOptions);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace aurelune::cli::test
