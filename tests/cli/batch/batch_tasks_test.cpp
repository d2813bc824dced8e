// `process` as one task among many: the inputs of a list shared out by
// --shard, outputs that keep their folders, the run log that several tasks
// append to, a batch that goes on past the inputs that fail, and a killed
// task that is started again. Seen through the stand-in plug-in.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

// Every spectral stage off: the chain has no delay, which keeps runs short.
constexpr const char* kNoDelay =
    "[Multiband Compressor]\nEnabled=0\nDelay enabled=0\n[Stereo]\nEnabled=0\nDelay enabled=0\n";

// The text of `key`'s string value in a log line, "" when it is null.
std::string field(const std::string& line, const std::string& key) {
    const std::string marker = "\"" + key + "\": ";
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return "(missing)";
    const std::size_t from = at + marker.size();
    if (line[from] != '"') return line.substr(from, line.find_first_of(",}", from) - from);
    return line.substr(from + 1, line.find('"', from + 1) - from - 1);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return lines;
}

class BatchTasks : public CliTest {
protected:
    void SetUp() override {
        writeFileBytes(at("config/tonalith.ini"), kNoDelay);
        for (const char* folder : {"in", "in/a", "in/b", "in/b/deep", "out", "alone"})
            mkdir(at(folder).c_str(), 0755);
        unsigned seed = 1;
        // The same names in several folders, as in any catalogue.
        for (const char* name : {"a/one.wav", "a/two.wav", "b/one.wav", "b/two.wav", "b/deep/one.wav",
                                 "three.wav", "b/four.wav"}) {
            inputs.push_back(std::string("in/") + name);
            writeWav(at(inputs.back()), makeTestSignal(20000 + 300 * seed, 2, 44100, seed));
            ++seed;
        }
    }

    RunResult process(std::vector<std::string> arguments, RunOptions runOptions) const {
        arguments.insert(arguments.begin(), {"process", "--plugin", standinPluginPath()});
        return runCli(arguments, runOptions);
    }
    RunResult process(const std::vector<std::string>& arguments) const {
        return process(arguments, options());
    }

    // What processing `input` alone gives.
    std::string alone(const std::string& input) const {
        const RunResult result = process({"-y", input, "alone/out.wav"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return readFileBytes(at("alone/out.wav"));
    }

    std::string listOf(char separator) const {
        std::string list;
        for (const std::string& input : inputs) list += input + separator;
        return list;
    }

    // A file name of a log line: absolute, whatever the command line said;
    // given back relative to the scratch folder.
    std::string nameField(const std::string& line, const std::string& key) const {
        const std::string value = field(line, key);
        const std::string folder = std::filesystem::canonical(scratch.path()).string() + "/";
        EXPECT_EQ(value.rfind(folder, 0), 0u) << key << " not absolute: " << line;
        return value.rfind(folder, 0) == 0 ? value.substr(folder.size()) : value;
    }

    std::vector<std::string> inputs;  // relative to the scratch folder
};

// Three tasks, each its share of one list (one reads it from standard input,
// one as NUL-separated names), into one output tree and one log: every file
// is written once, as it is processed alone, at its own path; the log has
// one "written" line per file that names its input and output.
TEST_F(BatchTasks, SharesOfAListWriteEveryFileOnceAsAlone) {
    writeFileBytes(at("list"), listOf('\n'));
    writeFileBytes(at("list0"), listOf('\0'));
    const std::vector<std::string> common = {"--output-dir", "out", "--keep-folders", "in", "--log", "run.log"};
    std::vector<std::string> first = {"--files-from", "list", "--shard", "0/3", "-j", "2"};
    std::vector<std::string> second = {"--files-from", "-", "--shard", "1/3"};
    std::vector<std::string> third = {"--files-from", "list0", "-0", "--shard", "2/3"};
    RunOptions fromStandardInput = options();
    fromStandardInput.standardInput = at("list");
    for (std::vector<std::string>* task : {&first, &second, &third}) {
        task->insert(task->end(), common.begin(), common.end());
        const RunResult result = process(*task, task == &second ? fromStandardInput : options());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }

    std::map<std::string, int> written;
    for (const std::string& line : linesOf(readFileBytes(at("run.log")))) {
        ASSERT_EQ(field(line, "status"), "written") << line;
        EXPECT_EQ(field(line, "exit"), "0");
        EXPECT_EQ(field(line, "reason"), "null");
        const std::string input = nameField(line, "input");
        EXPECT_EQ(nameField(line, "output"), "out/" + input.substr(3)) << line;
        // Measured on the way through: half a second or more of music-like level.
        EXPECT_NE(line.find("\"before\": {\"loudness_lufs\": -"), std::string::npos) << line;
        EXPECT_NE(line.find("\"after\": {\"loudness_lufs\": -"), std::string::npos) << line;
        ++written[input];
    }
    EXPECT_EQ(written.size(), inputs.size());
    for (const std::string& input : inputs) {
        EXPECT_EQ(written[input], 1) << input;
        EXPECT_EQ(readFileBytes(at("out/" + input.substr(3))), alone(input)) << input;
    }
}

// More tasks than files: the extra shares are empty and succeed.
TEST_F(BatchTasks, AnEmptyShareIsNoFailure) {
    writeFileBytes(at("list"), "in/three.wav\n");
    const RunResult result = process({"--files-from", "list", "--shard", "1/2", "--output-dir", "out"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(snapshotFolder(at("out")).empty());
}

// One input that cannot be done fails alone: the others are written, as
// they are alone; each failure is named on standard error and in the log,
// and the status says whether some or all failed.
struct PartFailure {
    const char* name;
    std::vector<std::string> inputs;
    bool earlierOutput;  // out/two.wav exists before the run
    int status;
    std::vector<const char*> reasons;
};

const PartFailure kPartFailures[] = {
    {"MissingInput", {"in/a/one.wav", "in/missing.wav", "in/three.wav"}, false, 5,
     {"in/missing.wav: No such file or directory"}},
    {"FolderAmongInputs", {"in/a/one.wav", "in/a/", "in/three.wav"}, false, 5,
     {"in/a/: Is a directory"}},
    {"OutputExists", {"in/a/one.wav", "in/a/two.wav", "in/three.wav"}, true, 5,
     {"out/two.wav exists (--overwrite replaces it)"}},
    {"TwoInputsOneOutput", {"in/a/one.wav", "in/b/one.wav", "in/three.wav"}, false, 5,
     {"inputs in/a/one.wav and in/b/one.wav would both be written to out/one.wav"}},
    {"EveryInputMissing", {"in/missing.wav", "in/gone.wav"}, false, 1,
     {"in/missing.wav: No such file", "in/gone.wav: No such file"}},
    {"EveryOutputExists", {"in/a/two.wav", "in/b/two.wav"}, true, 4,
     {"out/two.wav exists", "inputs in/a/two.wav and in/b/two.wav would both"}},
    {"EveryInputFailsEachItsWay", {"in/missing.wav", "in/a/two.wav"}, true, 1,
     {"in/missing.wav: No such file", "out/two.wav exists"}},
};

class PartFailures : public BatchTasks, public ::testing::WithParamInterface<PartFailure> {};

TEST_P(PartFailures, TheOtherInputsAreWritten) {
    const PartFailure& c = GetParam();
    if (c.earlierOutput) writeFileBytes(at("out/two.wav"), "an earlier result\n");
    std::vector<std::string> arguments = {"-j", "2", "--output-dir", "out", "--log", "run.log"};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    const RunResult result = process(arguments);
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    EXPECT_EQ(result.out, "");
    for (const char* reason : c.reasons)
        EXPECT_NE(result.err.find(reason), std::string::npos) << reason << " in " << result.err;

    std::map<std::string, std::string> statusOf;  // input: its log line's status
    for (const std::string& line : linesOf(readFileBytes(at("run.log")))) {
        statusOf[nameField(line, "input")] = field(line, "status");
        nameField(line, "output");  // named, absolute, even where the input could not be read
        if (field(line, "status") == "failed") {
            EXPECT_NE(field(line, "exit"), "0") << line;
            EXPECT_NE(field(line, "reason"), "null") << line;
        }
    }
    EXPECT_EQ(statusOf.size(), c.inputs.size());
    std::size_t failures = 0;
    for (const std::string& input : c.inputs) {
        if (statusOf[input] == "failed") {
            ++failures;
            continue;
        }
        EXPECT_EQ(statusOf[input], "written") << input;
        const std::string name = input.substr(input.rfind('/') + 1);
        EXPECT_EQ(readFileBytes(at("out/" + name)), alone(input)) << input;
    }
    EXPECT_EQ(failures, c.reasons.size());
    if (c.earlierOutput) {
        EXPECT_EQ(readFileBytes(at("out/two.wav")), "an earlier result\n");
    }
    if (c.status == 5) {
        EXPECT_NE(result.err.find(std::to_string(failures) + " of " + std::to_string(c.inputs.size()) +
                                  " inputs failed"),
                  std::string::npos)
            << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, PartFailures, ::testing::ValuesIn(kPartFailures),
                         [](const ::testing::TestParamInfo<PartFailure>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The same on the engine's own chains, in threads (no --plugin): the input
// that fails is named and logged, the others are written as alone.
TEST_F(BatchTasks, TheEngineInThreadsGoesOnPastAFailedInput) {
    const std::vector<std::string> arguments = {"process", "-j", "2", "--output-dir", "out", "--log",
                                                "run.log", "in/a/one.wav", "in/missing.wav",
                                                "in/three.wav"};
    const RunResult result = run(arguments);
    EXPECT_EQ(result.exitStatus, 5) << result.err;
    EXPECT_NE(result.err.find("in/missing.wav: No such file or directory"), std::string::npos) << result.err;
    std::map<std::string, std::string> statusOf;
    for (const std::string& line : linesOf(readFileBytes(at("run.log"))))
        statusOf[nameField(line, "input")] = field(line, "status");
    EXPECT_EQ(statusOf, (std::map<std::string, std::string>{
                            {"in/a/one.wav", "written"}, {"in/missing.wav", "failed"}, {"in/three.wav", "written"}}));
    for (const char* input : {"in/a/one.wav", "in/three.wav"}) {
        const std::string name = std::string(input).substr(std::string(input).rfind('/') + 1);
        ASSERT_EQ(run({"process", "-y", input, "alone/out.wav"}).exitStatus, 0);
        EXPECT_EQ(readFileBytes(at("out/" + name)), readFileBytes(at("alone/out.wav"))) << input;
    }
}

// On a terminal the summary counts the failures the last line names: the
// inputs refused before any work among them.
TEST_F(BatchTasks, TheSummaryAndTheLastLineCountTheSameFailures) {
    RunOptions terminal = options();
    terminal.stderrIsTerminal = true;
    const RunResult result = process({"-j", "2", "--output-dir", "out", "in/a/one.wav", "in/missing.wav",
                                      "in/gone.wav", "in/three.wav"},
                                     terminal);
    EXPECT_EQ(result.exitStatus, 5) << result.err;
    EXPECT_NE(result.err.find("2 files, "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; 2 failed"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("2 of 4 inputs failed"), std::string::npos) << result.err;
}

// A warning in a batch names the file it is about: the lines of several
// files run side by side are told apart.
TEST_F(BatchTasks, WarningsNameTheirFile) {
    writeWav(at("in/short.wav"), makeTestSignal(2000, 2, 44100));
    const RunResult result = run({"process", "-j", "2", "--loudness", "-16", "--output-dir", "out",
                                  "in/three.wav", "in/short.wav"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("warning: out/short.wav: too short or too quiet to measure its loudness"),
              std::string::npos)
        << result.err;
}

// Every line of the log has one shape, whichever way the input went and
// whichever path ran it (a batch on threads, one file alone): every key,
// both names absolute, the target of the run.
TEST_F(BatchTasks, LogLinesHaveOneShape) {
    writeFileBytes(at("in/garbage.wav"), "no audio\n");
    const RunResult batch = run({"process", "-j", "2", "--loudness", "-20", "--output-dir", "out",
                                 "--log", "run.log", "in/three.wav", "in/missing.wav", "in/garbage.wav"});
    EXPECT_EQ(batch.exitStatus, 5) << batch.err;
    const RunResult alone = run({"process", "--loudness", "-20", "--log", "run.log",
                                 "in/garbage.wav", "out/alone.wav"});
    EXPECT_EQ(alone.exitStatus, 1) << alone.err;
    std::map<std::string, std::string> outputOf;
    const std::vector<std::string> lines = linesOf(readFileBytes(at("run.log")));
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) {
        for (const char* key : {"input", "output", "status", "exit", "reason", "seconds", "before",
                                "after", "target_lufs", "gain_db"})
            EXPECT_NE(field(line, key), "(missing)") << key << " in " << line;
        EXPECT_EQ(field(line, "target_lufs"), "-20.000000") << line;
        outputOf[nameField(line, "input") + (field(line, "status") == "failed" ? " failed" : "")] +=
            nameField(line, "output") + " ";
    }
    EXPECT_EQ(outputOf, (std::map<std::string, std::string>{
                            {"in/three.wav", "out/three.wav "},
                            {"in/missing.wav failed", "out/missing.flac "},
                            {"in/garbage.wav failed", "out/garbage.flac out/alone.wav "}}));
}

// A task killed part-way (by SIGTERM as a scheduler stops it, or SIGKILL)
// leaves only complete outputs and whole log lines; started again with
// --skip-existing it finishes the rest, and the folder is byte for byte what
// one uninterrupted run writes, with one "written" line per input.
TEST_F(BatchTasks, AKilledTaskStartedAgainFinishesTheSameBytes) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        for (const char* folder : {"whole", "resumed"}) {
            std::filesystem::remove_all(at(folder));
            mkdir(at(folder).c_str(), 0755);
        }
        std::remove(at("run.log").c_str());
        std::vector<std::string> arguments = {"-j", "2", "--keep-folders", "in"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const auto into = [&](const char* folder, std::vector<std::string> more) {
            std::vector<std::string> all = arguments;
            all.insert(all.end(), {"--output-dir", folder});
            all.insert(all.end(), more.begin(), more.end());
            all.insert(all.begin(), {"process", "--plugin", standinPluginPath()});
            return all;
        };
        ASSERT_EQ(runCli(into("whole", {}), options()).exitStatus, 0);

        RunOptions slow = options();
        slow.environment.push_back({"AURELUNE_STANDIN_DELAY_MS", "15"});
        const pid_t pid = startCli(into("resumed", {"--log", "run.log"}), slow);
        // Until the first outputs are complete, the last ones still to come.
        for (int i = 0; i < 1000 && linesOf(readFileBytes(at("run.log"))).size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, signal);
        EXPECT_EQ(waitCli(pid).signal, signal);
        // The workers go with their parent within a block.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<std::string> before = linesOf(readFileBytes(at("run.log")));
        ASSERT_GE(before.size(), 2u);
        ASSERT_LT(before.size(), inputs.size());
        EXPECT_NE(snapshotFolder(at("resumed")), snapshotFolder(at("whole")));

        const RunResult again = runCli(into("resumed", {"--log", "run.log", "--skip-existing"}), options());
        ASSERT_EQ(again.exitStatus, 0) << again.err;
        EXPECT_EQ(snapshotFolder(at("resumed")), snapshotFolder(at("whole")));
        std::map<std::string, int> written, skipped;
        for (const std::string& line : linesOf(readFileBytes(at("run.log")))) {
            ASSERT_EQ(line.back(), '}') << line;
            if (field(line, "status") == "written") ++written[nameField(line, "input")];
            if (field(line, "status") == "skipped") ++skipped[nameField(line, "input")];
        }
        for (const std::string& input : inputs) EXPECT_EQ(written[input], 1) << input;
        EXPECT_EQ(skipped.size(), before.size());
    }
}

// --skip-existing decides on the output alone where its name does not
// depend on the input (one output named, or --format): the input is never
// opened, so one that could not even be read is passed over as done.
TEST_F(BatchTasks, SkipExistingDecidesWithoutOpeningTheInput) {
    writeFileBytes(at("in/unreadable.wav"), "no audio here\n");
    writeFileBytes(at("out/unreadable.wav"), "an earlier result\n");
    const std::vector<std::vector<std::string>> runs = {
        {"--skip-existing", "--log", "run.log", "in/unreadable.wav", "out/unreadable.wav"},
        {"--skip-existing", "--log", "run.log", "--format", "wav", "--output-dir", "out",
         "in/unreadable.wav"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        std::remove(at("run.log").c_str());
        const RunResult result = process(arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readFileBytes(at("out/unreadable.wav")), "an earlier result\n");
        const std::vector<std::string> lines = linesOf(readFileBytes(at("run.log")));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(field(lines[0], "status"), "skipped") << lines[0];
    }
}

// Ctrl+C or a scheduler's SIGTERM at any moment of a --jobs batch: every
// output on disk has its "written" line in the log (the rename and the line
// are one step as far as signals go), and nothing hidden is left. Both ways
// a batch runs: the engine's threads, and worker processes of a plug-in
// library (which log their own line, their parent may be gone).
TEST_F(BatchTasks, AfterASignalEveryOutputOnDiskHasItsLogLine) {
    std::vector<std::string> many;
    for (int i = 0; i < 16; ++i) {
        many.push_back("in/many" + std::to_string(i) + ".wav");
        writeWav(at(many.back()), makeTestSignal(6000 + 500 * i, 2, 44100, 30 + i));
    }
    int tries = 0;
    for (const bool workers : {false, true}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            for (int wait = 0; wait < 8; ++wait) {
                SCOPED_TRACE(std::string(workers ? "workers, " : "threads, ") + strsignal(signal) +
                             ", after " + std::to_string(wait * 7) + " ms");
                std::filesystem::remove_all(at("out"));
                mkdir(at("out").c_str(), 0755);
                std::remove(at("run.log").c_str());
                std::vector<std::string> arguments = {"process", "-j", "3", "--output-dir", "out",
                                                      "--log", "run.log"};
                if (workers) arguments.insert(arguments.begin() + 1, {"--plugin", standinPluginPath()});
                arguments.insert(arguments.end(), many.begin(), many.end());
                const pid_t pid = startCli(arguments, options());
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + wait * 7));
                kill(pid, signal);
                waitCli(pid);
                // Workers go with their parent (and finish a rename they began).
                std::this_thread::sleep_for(std::chrono::milliseconds(workers ? 300 : 0));
                std::set<std::string> logged;
                for (const std::string& line : linesOf(readFileBytes(at("run.log")))) {
                    ASSERT_EQ(line.back(), '}') << line;
                    if (field(line, "status") == "written") logged.insert(nameField(line, "output"));
                }
                for (const auto& [name, what] : snapshotFolder(at("out"))) {
                    EXPECT_NE(name[0], '.') << "a temporary file left: " << name;
                    EXPECT_EQ(logged.count("out/" + name), 1u) << "out/" << name << " has no written line";
                }
                ++tries;
            }
        }
    }
    EXPECT_EQ(tries, 32);
}

// One input and one output: --skip-existing keeps what is there and says so.
TEST_F(BatchTasks, SkipExistingKeepsAnOutputOfOneFile) {
    writeFileBytes(at("out/kept.wav"), "an earlier result\n");
    const RunResult result = process({"--skip-existing", "--log", "run.log", "in/three.wav", "out/kept.wav"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readFileBytes(at("out/kept.wav")), "an earlier result\n");
    const std::vector<std::string> lines = linesOf(readFileBytes(at("run.log")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(field(lines[0], "status"), "skipped");
    EXPECT_EQ(field(lines[0], "exit"), "0");
}

}  // namespace
}  // namespace aurelune::cli::test
