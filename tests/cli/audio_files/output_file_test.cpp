// The output file: its formats, its permissions, and that it appears only
// when complete (a failed write or an interrupted
// run leaves the folder as it was).

#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class OutputFile : public CliTest {
protected:
    void SetUp() override { writeWav(at("in.wav"), input); }

    RunResult process(const std::string& in, const std::string& out, RunOptions runOptions) {
        return runCli({"process", "-y", "--plugin", standinPluginPath(), in, out}, runOptions);
    }
    RunResult process(const std::string& in, const std::string& out) {
        return process(in, out, options());
    }

    Audio input = makeTestSignal(4000, 2, 44100);
};

TEST_F(OutputFile, FlacOutputHoldsTheSameSamplesAsWav) {
    ASSERT_EQ(process("in.wav", "out.wav").exitStatus, 0);
    const RunResult result = process("in.wav", "out.FLAC");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Audio wav = readAudio(at("out.wav"));
    const Audio flac = readAudio(at("out.FLAC"));
    EXPECT_EQ(flac.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(flac.channels, 2);
    EXPECT_EQ(flac.sampleRate, 44100);
    EXPECT_EQ(flac.samples, wav.samples);
    EXPECT_EQ(wav.frames(), input.frames());
}

TEST_F(OutputFile, FlacInputIsDecodedLikeWav) {
    ASSERT_EQ(process("in.wav", "copy.flac").exitStatus, 0);
    ASSERT_EQ(process("copy.flac", "from-flac.wav").exitStatus, 0);
    ASSERT_EQ(process("in.wav", "copy.wav").exitStatus, 0);
    ASSERT_EQ(process("copy.wav", "from-wav.wav").exitStatus, 0);
    EXPECT_EQ(readAudio(at("from-flac.wav")).samples, readAudio(at("from-wav.wav")).samples);
}

TEST_F(OutputFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    for (mode_t mask : {022, 027, 002, 077}) {
        RunOptions runOptions = options();
        runOptions.umask = mask;
        const std::string name = "new-" + std::to_string(mask) + ".wav";
        ASSERT_EQ(process("in.wav", name, runOptions).exitStatus, 0);
        EXPECT_EQ(modeOf(at(name)), 0666 & ~mask) << "umask " << mask;
    }

    writeFileBytes(at("kept.wav"), "an earlier result\n");
    chmod(at("kept.wav").c_str(), 0604);
    ASSERT_EQ(process("in.wav", "kept.wav").exitStatus, 0);
    EXPECT_EQ(modeOf(at("kept.wav")), 0604u);
    EXPECT_EQ(readAudio(at("kept.wav")).frames(), input.frames());
}

TEST_F(OutputFile, FailedWriteLeavesTheFolderAsItWas) {
    // The file size limit makes the write fail part-way with EFBIG.
    writeFileBytes(at("existing.wav"), "an earlier result\n");
    writeFileBytes(at("preset.ini"), "Offset=3\n");
    const FolderSnapshot before = snapshotFolder(scratch.path());
    RunOptions runOptions = options();
    runOptions.fileSizeLimit = 6000;
    for (const char* out : {"existing.wav", "new.wav", "new.flac"}) {
        // The delay kept, so the output is the stand-in's busy signal, not
        // the silence that follows the input (which compresses to nothing).
        const RunResult result = runCli({"process", "-y", "--keep-delay", "--plugin",
                                         standinPluginPath(), "--settings", "preset.ini", "in.wav",
                                         out},
                                        runOptions);
        expectOneLineFailure(result, 1, std::string("cannot write ") + out);
        EXPECT_EQ(snapshotFolder(scratch.path()), before) << out;
    }
}

// SIGTERM (a scheduler), SIGINT (Ctrl+C) and SIGHUP (a closed terminal)
// half-way: the temporary output and the private settings folder go.
TEST_F(OutputFile, InterruptedRunLeavesTheFolderAsItWas) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        writeFileBytes(at("existing.wav"), "an earlier result\n");
        writeFileBytes(at("preset.ini"), "Offset=3\n");
        const std::string logPath = at("home/standin.log");
        writeFileBytes(logPath, "");
        const FolderSnapshot before = snapshotFolder(scratch.path());

        RunOptions runOptions = options();
        runOptions.environment.push_back({"AURELUNE_STANDIN_LOG", logPath});
        runOptions.environment.push_back({"AURELUNE_STANDIN_DELAY_MS", "20"});
        const pid_t pid = startCli({"process", "-y", "--plugin", standinPluginPath(), "--settings",
                                    "preset.ini", "--block", "16", "in.wav", "existing.wav"},
                                   runOptions);
        // Wait until blocks are flowing, so the temporary file and the private
        // settings folder exist.
        for (int i = 0; i < 500 && readFileBytes(logPath).find("modify") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(readFileBytes(logPath).find("modify"), std::string::npos);
        kill(pid, signal);
        const RunResult result = waitCli(pid);
        EXPECT_EQ(result.signal, signal);

        FolderSnapshot after = snapshotFolder(scratch.path());
        after.erase("home/standin.log");
        FolderSnapshot expected = before;
        expected.erase("home/standin.log");
        EXPECT_EQ(after, expected);
    }
}

}  // namespace
}  // namespace aurelune::cli::test
