// The command line as people type it: short options run together and values
// attached as getopt takes them, and each command's own help.

#include <ostream>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

// Every spelling of "replace the output, quietly, one file at a time".
const std::vector<std::vector<std::string>> kSpellings = {
    {"--overwrite", "--quiet", "--jobs", "1"},
    {"-yq"},
    {"-qy", "-j1"},
    {"-y", "-q", "-j", "1"},
    {"-yqj1"},
    {"-yqj", "1"},
    {"--jobs=1", "-qy"},
};

TEST_F(CliTest, ShortOptionsAsGetoptTakesThem) {
    writeWav(at("in.wav"), makeTestSignal(2000, 2, 44100));
    for (const std::vector<std::string>& spelling : kSpellings) {
        std::string shown;
        for (const std::string& word : spelling) shown += word + " ";
        writeFileBytes(at("out.wav"), "an earlier result\n");
        std::vector<std::string> arguments = {"process", "--plugin", standinPluginPath()};
        arguments.insert(arguments.end(), spelling.begin(), spelling.end());
        arguments.insert(arguments.end(), {"in.wav", "out.wav"});
        const RunResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 0) << shown << result.err;
        EXPECT_EQ(result.err, "") << shown;
        EXPECT_EQ(readAudio(at("out.wav")).frames(), 2000) << shown;
    }
}

struct CommandHelp {
    const char* command;
    std::vector<std::string> says;     // its synopsis and options
    std::vector<std::string> saysNot;  // options of other commands only
};

void PrintTo(const CommandHelp& help, std::ostream* out) { *out << help.command; }

const CommandHelp kCommandHelps[] = {
    {"process",
     {"  process [OPTIONS] IN OUT  decode IN, run it through the chain", "--output-dir DIR",
      "each in a thread on a chain of its", "instead of the engine", "--format F", "-j, --jobs N", "-y, --overwrite",
      "--report", "'-' as IN reads standard input", "Exit status:"},
     {"--json", "--fast", "  analyze ", "  play "}},
    {"play",
     {"  play [OPTIONS] FILE", "--output FILE", "--fast", "-y, --overwrite", "--module N"},
     {"--output-dir", "--json", "--gapless", "'-' as IN"}},
    {"analyze", {"  analyze [--json] FILE...", "--json"}, {"--output-dir", "--module", "-y, --overwrite"}},
    {"demo", {"  demo [OPTIONS] [DIR]", "-y, --overwrite", "--settings FILE"}, {"--output-dir", "--json"}},
    {"settings", {"  settings [--settings FILE]", "--settings FILE"}, {"--output-dir", "--module"}},
    {"info", {"  info ", "--plugin PATH"}, {"--settings", "--output-dir"}},
};

class CommandHelps : public CliTest, public ::testing::WithParamInterface<CommandHelp> {};

TEST_P(CommandHelps, CommandHelpIsItsOwnPartOfTheWhole) {
    const CommandHelp& help = GetParam();
    const RunResult whole = run({"--help"});
    for (const char* flag : {"--help", "-h"}) {
        const RunResult result = run({help.command, flag, "ignored.wav"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        for (const std::string& text : help.says) {
            EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
            EXPECT_NE(whole.out.find(text), std::string::npos) << text;
        }
        for (const std::string& text : help.saysNot)
            EXPECT_EQ(result.out.find(text), std::string::npos) << text << "\n" << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CommandHelps, ::testing::ValuesIn(kCommandHelps),
                         [](const auto& tested) { return std::string(tested.param.command); });

}  // namespace
}  // namespace aurelune::cli::test
