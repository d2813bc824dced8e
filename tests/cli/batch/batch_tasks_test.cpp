// `process` as one task among many: the inputs of a list shared out by
// --shard, outputs that keep their folders, and the run log that several
// tasks append to. Seen through the stand-in plug-in.

#include <sys/stat.h>

#include <map>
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
        const std::string input = field(line, "input");
        EXPECT_EQ(field(line, "output"), "out/" + input.substr(3)) << line;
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

}  // namespace
}  // namespace aurelune::cli::test
