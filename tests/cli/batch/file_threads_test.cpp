// A batch in threads when the run itself fails, not one of its files: the
// log cannot take a line (/dev/full). The run ends with that error and its
// status, as one process would, instead of a thread taking the process down.

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

class FileThreads : public CliTest {};

TEST_F(FileThreads, AFailureOfTheRunEndsItWithItsError) {
    std::vector<std::string> arguments = {"process", "-j", "3", "--log", "/dev/full",
                                          "--output-dir", "out"};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        writeWav(at(name), makeTestSignal(6000, 2, 44100, static_cast<unsigned>(i)));
        arguments.push_back(name);
    }
    mkdir(at("out").c_str(), 0755);
    const RunResult result = run(arguments);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.err.find("aurelune: --log /dev/full: No space left on device"), std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace aurelune::cli::test
