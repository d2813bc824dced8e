// The pieces a batch task is made of, on their own: the shares of a list,
// the list file's forms, the output names that keep folders, and the run
// log's lines when several processes append to one file.

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "cli/batch/batch_inputs.h"
#include "cli/batch/file_list.h"
#include "cli/batch/output_names.h"
#include "cli/batch/run_log.h"
#include "cli/batch/shard.h"
#include "cli/base/cli_error.h"
#include "tests/cli/support/scratch_folder.h"

namespace aurelune::cli::test {
namespace {

// N tasks, each taking share K of N, see every position exactly once, in
// consecutive runs whose sizes differ by one at most.
TEST(Shares, CoverEveryInputExactlyOnce) {
    const std::size_t totals[] = {0, 1, 2, 7, 10, 99, 1000, 10007};
    const long long counts[] = {1, 2, 3, 4, 7, 10, 16, 1000, 20000};
    for (const std::size_t total : totals) {
        for (const long long count : counts) {
            std::vector<int> seen(total, 0);
            std::size_t smallest = total, largest = 0, expectedFirst = 0;
            for (long long k = 0; k < count; ++k) {
                const ShareRange share = shareOf(total, Shard{k, count});
                ASSERT_EQ(share.first, expectedFirst) << total << " in " << k << "/" << count;
                ASSERT_LE(share.first, share.end);
                for (std::size_t i = share.first; i < share.end; ++i) ++seen[i];
                smallest = std::min(smallest, share.end - share.first);
                largest = std::max(largest, share.end - share.first);
                expectedFirst = share.end;
            }
            EXPECT_EQ(expectedFirst, total) << total << " in " << count;
            for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(seen[i], 1) << i << " of " << total;
            EXPECT_LE(largest - smallest, 1u) << total << " in " << count;
        }
    }
}

TEST(Shares, ReadAsKOfNCountedFromZero) {
    const Shard shard = parseShard("3/10");
    EXPECT_EQ(shard.index, 3);
    EXPECT_EQ(shard.count, 10);
    EXPECT_EQ(parseShard("0/1").count, 1);
    for (const char* bad : {"", "3", "10/10", "1/0", "-1/4", "a/4", "1/4x", " 1/4", "+1/4", "1//4", "0x1/4"})
        EXPECT_THROW(parseShard(bad), UsageError) << bad;
}

TEST(FileLists, OneNameALineOrNulSeparated) {
    struct Case {
        const char* name;
        std::string bytes;
        bool nul;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"lines", "a.wav\nsub/b.flac\n", false, {"a.wav", "sub/b.flac"}},
        {"no final line end", "a.wav\nb.wav", false, {"a.wav", "b.wav"}},
        {"blank lines passed over", "\na.wav\n\n\nb.wav\n\n", false, {"a.wav", "b.wav"}},
        {"CR LF line ends", "a.wav\r\nb.wav\r\n", false, {"a.wav", "b.wav"}},
        {"spaces kept", " a b.wav \n", false, {" a b.wav "}},
        {"NUL-separated, a newline in a name", std::string("a\nb.wav\0c.wav\0", 14), true,
         {"a\nb.wav", "c.wav"}},
        {"empty", "", false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitFileList(c.bytes, c.nul), c.names) << c.name;

    ScratchFolder scratch;
    writeFileBytes(scratch / "list", "x.wav\ny.wav\n");
    EXPECT_EQ(readFileList(scratch / "list", false), (std::vector<std::string>{"x.wav", "y.wav"}));
    try {
        readFileList(scratch / "missing", false);
        ADD_FAILURE() << "a missing list was read";
    } catch (const CliError& error) {
        EXPECT_EQ(error.status(), kExitFailure);
        EXPECT_NE(std::string(error.what()).find("--files-from " + (scratch / "missing")), std::string::npos)
            << error.what();
    }
}

// A long list read in pieces keeps exactly the entries of the range asked
// for, names that straddle two pieces included.
TEST(FileLists, APartOfALongListIsTheSliceOfTheWhole) {
    ScratchFolder scratch;
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "folder" + std::to_string(i % 97) + "/" + std::string(static_cast<std::size_t>(i % 13), 'x') +
                 std::to_string(i) + ".flac" + (i % 7 == 0 ? "\r\n" : "\n");
    ASSERT_GT(bytes.size(), 3u * 65536);
    writeFileBytes(scratch / "list", bytes);
    const std::vector<std::string> whole = splitFileList(bytes, false);
    ASSERT_EQ(whole.size(), 20000u);
    std::size_t seenTotal = 0;
    const ListPart part = readFileListPart(scratch / "list", false, [&](std::size_t total) {
        seenTotal = total;
        return std::pair<std::size_t, std::size_t>(1234, 17777);
    });
    EXPECT_EQ(seenTotal, 20000u);
    EXPECT_EQ(part.total, 20000u);
    EXPECT_EQ(part.entries, std::vector<std::string>(whole.begin() + 1234, whole.begin() + 17777));
}

// Operands and a list are one sequence of inputs; the shares of it cover
// each exactly once, in order.
TEST(Shares, OfOperandsAndAListTogether) {
    ScratchFolder scratch;
    writeFileBytes(scratch / "list", "d\ne\nf\ng\nh\ni\nj\n");
    for (const long long count : {1, 2, 3, 4, 6, 10, 13}) {
        std::vector<std::string> joined;
        for (long long k = 0; k < count; ++k) {
            InputSelection selection;
            selection.named = {"a", "b", "c"};
            selection.listPath = scratch / "list";
            selection.shardIndex = k;
            selection.shardCount = count;
            const std::vector<std::string> share = batchInputs(selection);
            joined.insert(joined.end(), share.begin(), share.end());
        }
        EXPECT_EQ(joined, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}))
            << count << " shares";
    }
}

TEST(OutputNames, KeepTheFoldersBelowTheBase) {
    struct Case {
        const char* input;
        const char* base;
        const char* stem;  // null: refused
    };
    const Case cases[] = {
        {"in/song.flac", "", "song"},
        {"in/disc.1/song", "", "song"},
        {".hidden", "", ".hidden"},
        {"in/disc1/song.flac", "in", "disc1/song"},
        {"in/disc1/song.flac", "in/", "disc1/song"},
        {"./in/disc1/../disc2/song.flac", "in", "disc2/song"},
        {"in/disc.1/song", "in", "disc.1/song"},
        {"in/a/b/c/song.wav", "in/a", "b/c/song"},
        {"other/song.flac", "in", nullptr},
        {"in/../song.flac", "in", nullptr},
        {"in", "in", nullptr},
    };
    for (const Case& c : cases) {
        if (c.stem != nullptr) {
            EXPECT_EQ(outputStem(c.input, c.base), c.stem) << c.input << " below " << c.base;
        } else {
            EXPECT_THROW(outputStem(c.input, c.base), CliError) << c.input << " below " << c.base;
        }
    }
    // An absolute input below a relative base names the same folder.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(outputStem(std::string(here) + "/in/x/y.wav", "in"), "x/y");

    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "out").c_str(), 0755), 0);
    makeOutputFolders(scratch / "out", scratch / "out/a/b/c.wav");
    makeOutputFolders(scratch / "out", scratch / "out/a/b/d.wav");  // already there
    EXPECT_EQ(access((scratch / "out/a/b").c_str(), W_OK), 0);
    writeFileBytes(scratch / "out/file", "");
    EXPECT_THROW(makeOutputFolders(scratch / "out", scratch / "out/file/x.wav"), CliError);
}

TEST(RunLogLines, HoldEveryFieldOnOneLine) {
    TrackOutcome outcome;
    outcome.input = "in/\"quoted\"\n.wav";
    outcome.output = "out/q.wav";
    outcome.status = TrackStatus::failed;
    outcome.exitStatus = 3;
    outcome.reason = "ends early";
    outcome.seconds = 1.5;
    EXPECT_EQ(logLine(outcome),
              "{\"input\": \"in/\\\"quoted\\\"\\u000a.wav\", \"output\": \"out/q.wav\", \"status\": "
              "\"failed\", \"exit\": 3, \"reason\": \"ends early\", \"seconds\": 1.500000, "
              "\"before\": null, \"after\": null, \"target_lufs\": null, \"gain_db\": null, "
              "\"ceiling_dbtp\": null, \"file\": null, \"target_met\": null, \"ceiling_met\": null, "
              "\"tries\": null}\n");
    outcome.status = TrackStatus::written;
    outcome.exitStatus = 0;
    outcome.reason.clear();
    outcome.measured = true;
    outcome.before = {-14.5, 0.25};
    outcome.after = {-15.0, -std::numeric_limits<double>::infinity()};
    const std::string line = logLine(outcome);
    EXPECT_NE(line.find("\"reason\": null"), std::string::npos) << line;
    EXPECT_NE(line.find("\"before\": {\"loudness_lufs\": -14.500000, \"true_peak_dbtp\": 0.250000}"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"after\": {\"loudness_lufs\": -15.000000, \"true_peak_dbtp\": null}"),
              std::string::npos)
        << line;
    // A delivery checked on the file: its own figures and the verdicts.
    DeliveryFigures delivered;
    delivered.promise.targetLufs = -14.0;
    delivered.promise.ceilingDbtp = -1.0;
    delivered.file.loudnessLufs = -14.05;
    delivered.file.truePeakDbtp = -1.125;
    delivered.tries = 2;
    addDelivery(outcome, delivered);
    EXPECT_NE(logLine(outcome).find("\"ceiling_dbtp\": -1.000000, \"file\": {\"loudness_lufs\": "
                                    "-14.050000, \"true_peak_dbtp\": -1.125000}, \"target_met\": true, "
                                    "\"ceiling_met\": true, \"tries\": 2}"),
              std::string::npos)
        << logLine(outcome);
}

// Two processes appending long lines to one log at once: every line arrives
// whole, none is lost or interleaved.
TEST(RunLogLines, TwoProcessesAppendingToOneFileLoseNoLine) {
    ScratchFolder scratch;
    const std::string path = scratch / "shared.jsonl";
    constexpr int kLines = 2000;
    pid_t children[2];
    for (int task = 0; task < 2; ++task) {
        children[task] = fork();
        ASSERT_GE(children[task], 0);
        if (children[task] == 0) {
            int status = 0;
            try {
                RunLog log(path);
                for (int i = 0; i < kLines; ++i) {
                    TrackOutcome outcome;
                    // Long enough that a torn write would show.
                    outcome.input = "task" + std::to_string(task) + "/" + std::to_string(i) + "/" +
                                    std::string(600, static_cast<char>('a' + task));
                    outcome.output = "out/" + std::to_string(i);
                    log.record(outcome);
                }
            } catch (...) {
                status = 1;
            }
            _exit(status);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string bytes = readFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n');
    std::set<std::string> inputs;
    std::size_t lines = 0;
    for (std::size_t from = 0; from < bytes.size();) {
        const std::size_t end = bytes.find('\n', from);
        const std::string line = bytes.substr(from, end - from);
        ++lines;
        const std::size_t start = line.find("\"input\": \"") + 10;
        const std::string input = line.substr(start, line.find('"', start) - start);
        // Absolute in the log: the task's name after the working folder's.
        const char letter = input.find("/task0/") != std::string::npos ? 'a' : 'b';
        ASSERT_EQ(input.substr(input.size() - 600), std::string(600, letter)) << line;
        ASSERT_EQ(line.rfind("\"tries\": null}"), line.size() - 14) << line;
        inputs.insert(input);
        from = end + 1;
    }
    EXPECT_EQ(lines, 2u * kLines);
    EXPECT_EQ(inputs.size(), 2u * kLines);
}

}  // namespace
}  // namespace aurelune::cli::test
