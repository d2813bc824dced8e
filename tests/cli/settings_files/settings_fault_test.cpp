// The host while the system fails the settings file under it: strace's
// fault injection fails every open and every read of the user's settings
// file that a `process` run makes, one at a time, with the engine and with
// the real plug-in (--plugin, whose own load at init the host asks about). An
// interrupted call (EINTR) gives the output of a run without faults; any
// other failure refuses the run with status 1, the file and the reason
// named, and nothing written. A window whose save fails is reported the same
// way.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

constexpr const char* kStrace = "/usr/bin/strace";

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

class SettingsFaults : public CliTest {
protected:
    void SetUp() override {
        if (realPluginPath()[0] == '\0') GTEST_SKIP() << "this build has no dsp_aurelune.so";
        if (::access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace (scripts/install-deps.sh installs it)";
        // Where tracing is not allowed (some containers), strace cannot run at all.
        RunOptions probe = options();
        probe.executable = kStrace;
        if (runCli({"-o", "/dev/null", "/bin/true"}, probe).exitStatus != 0)
            GTEST_SKIP() << "strace cannot trace here";
    }

    // `process` under strace, failing the `position`-th call of `call` on
    // the settings file with `error`; true when strace did fail one.
    bool runWithFault(const std::vector<std::string>& host, const std::string& call, int position,
                      const char* error, RunResult& result) {
        const std::string log = at("strace.log");
        RunOptions traced = options();
        traced.executable = kStrace;
        // LeakSanitizer cannot run under a tracer (a sanitizer build's leak
        // check is left to the runs without strace).
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        traced.environment.push_back(
            {"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"});
        std::vector<std::string> arguments = {
            "-f", "-o", log, "-P", settingsFile, "-e", "trace=openat,read", "-e",
            "inject=" + call + ":error=" + error + ":when=" + std::to_string(position),
            cliPath(), "process", "-q", "-y"};
        arguments.insert(arguments.end(), host.begin(), host.end());
        arguments.insert(arguments.end(), {"in.wav", "out.wav"});
        result = runCli(arguments, traced);
        return readFileBytes(log).find("(INJECTED)") != std::string::npos;
    }

    const std::string settingsFile = at("config/tonalith.ini");
};

TEST_F(SettingsFaults, EveryOpenAndReadOfTheFileIsTheWholeFileOrARefusal) {
    writeWav(at("in.wav"), makeTestSignal(6000, 2, 44100, 5));
    writeFileBytes(settingsFile, readFileBytes(PRESETS_FOLDER "/broadcast-loud.ini"));
    const RunResult clean = run({"process", "-q", "in.wav", "expected.wav"});
    ASSERT_EQ(clean.exitStatus, 0) << clean.err;
    const std::string expected = readFileBytes(at("expected.wav"));
    // Not the defaults' output: the file is what is being read.
    writeFileBytes(at("empty.ini"), "");
    ASSERT_EQ(0, run({"process", "-q", "--settings", "empty.ini", "in.wav", "defaults.wav"}).exitStatus);
    ASSERT_NE(expected, readFileBytes(at("defaults.wav")));

    const struct {
        std::vector<std::string> options;
        int readings;  // of the file in a run
    } hosts[] = {
        {{}, 1},                                // the engine's load
        {{"--plugin", realPluginPath()}, 2},  // the host's (for the delay) and the plug-in's at init
    };
    for (const auto& host : hosts) {
        for (const std::string call : {"openat", "read"}) {
            int positions = 0;
            for (int position = 1;; ++position) {
                const std::string where =
                    (host.options.empty() ? "engine, " : "plug-in, ") + call + " " + std::to_string(position);
                ::unlink(at("out.wav").c_str());
                RunResult result;
                if (!runWithFault(host.options, call, position, "EINTR", result)) break;
                ++positions;
                EXPECT_EQ(result.exitStatus, 0) << where << ": " << result.err;
                EXPECT_EQ(readFileBytes(at("out.wav")), expected) << where;

                ::unlink(at("out.wav").c_str());
                ASSERT_TRUE(runWithFault(host.options, call, position, "EIO", result)) << where;
                expectOneLineFailure(result, 1, "settings file " + settingsFile + ": Input/output error");
                EXPECT_FALSE(fileExists(at("out.wav"))) << where;
            }
            // An open and the reads to the end of the file, per reading.
            EXPECT_GE(positions, host.readings) << call;
        }
    }
}

TEST_F(SettingsFaults, AWindowSaveThatFailsFailsTheRun) {
    writeWav(at("in.wav"), makeTestSignal(3000, 2, 44100, 6));
    // A plain file where the settings folder should be: the load finds no
    // file (the defaults), and the window's first save cannot be written.
    writeFileBytes(at("not-a-folder"), "x");
    RunOptions blocked = options();
    blocked.environment.push_back({"XDG_CONFIG_HOME", at("not-a-folder")});
    const RunResult result = runCli(
        {"process", "-q", "--plugin", realPluginPath(), "--module", "0", "in.wav", "out.wav"}, blocked);
    expectOneLineFailure(result, 1,
                         "the plug-in could not write its settings file " + at("not-a-folder") +
                             "/tonalith.ini: Not a directory");
    EXPECT_FALSE(fileExists(at("out.wav")));
}

}  // namespace
}  // namespace aurelune::cli::test
