#pragma once
// Common ground of the command-line tests: every test runs aurelune in a
// scratch folder of its own, whose home, config and tmp sub-folders stand in
// for the user's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/cli/support/audio_files.h"
#include "tests/cli/support/cli_runner.h"
#include "tests/cli/support/scratch_folder.h"

namespace aurelune::cli::test {

class CliTest : public ::testing::Test {
protected:
    CliTest() {
        for (const char* name : {"home", "config", "tmp"}) mkdir((scratch / name).c_str(), 0755);
    }

    // A path inside the scratch folder.
    std::string at(const std::string& name) const { return scratch / name; }

    RunOptions options() const {
        RunOptions result;
        result.folder = scratch.path();
        return result;
    }

    RunResult run(const std::vector<std::string>& arguments) const {
        return runCli(arguments, options());
    }

    ScratchFolder scratch;
};

// A failure as the user should see it: the given status, nothing on standard
// output, and exactly one line on standard error naming the reason.
inline void expectOneLineFailure(const RunResult& result, int status, const std::string& reason) {
    EXPECT_EQ(result.exitStatus, status) << result.err;
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.rfind("aurelune: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_NE(result.err.find(reason), std::string::npos)
        << "expected \"" << reason << "\" in: " << result.err;
}

}  // namespace aurelune::cli::test
