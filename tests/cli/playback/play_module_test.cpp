// `play` comes from aurelune_play.so next to the executable and is the only
// command that loads it. An aurelune copied to a folder whose play module is
// missing or broken refuses `play` with a clear reason and a non-zero status,
// and still processes, describes and demonstrates without it.

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

namespace fs = std::filesystem;

// What lies in the copy's folder under the play module's name.
enum class ModuleFile { none, garbage, libraryWithoutEntry };

struct BrokenModule {
    const char* name;
    ModuleFile file;
    const char* reason;  // after "play is not available: " and the module's path
};

void PrintTo(const BrokenModule& broken, std::ostream* out) { *out << broken.name; }

const BrokenModule kBrokenModules[] = {
    {"Missing", ModuleFile::none, ": cannot open shared object file"},
    {"NotALibrary", ModuleFile::garbage, ": "},
    {"WithoutTheEntry", ModuleFile::libraryWithoutEntry, " has no aureluneRunPlay export"},
};

class PlayModule : public CliTest, public ::testing::WithParamInterface<BrokenModule> {
protected:
    // An aurelune of its own in "bin", with what the case puts beside it.
    RunOptions copiedCli(ModuleFile file) const {
        const std::string bin = at("bin");
        mkdir(bin.c_str(), 0755);
        fs::copy_file(cliPath(), bin + "/aurelune");
        fs::copy_file(plotModulePath(), bin + "/aurelune_plot.so");
        const std::string module = bin + "/aurelune_play.so";
        switch (file) {
            case ModuleFile::none: break;
            case ModuleFile::garbage: writeFileBytes(module, "not a shared object\n"); break;
            case ModuleFile::libraryWithoutEntry:
                fs::copy_file(noExportLibraryPath(), module);
                break;
        }
        RunOptions result = options();
        result.executable = bin + "/aurelune";
        return result;
    }
};

TEST_P(PlayModule, PlayIsRefusedClearly) {
    writeWav(at("in.wav"), makeTestSignal(4410, 2, 44100));
    const RunResult result =
        runCli({"play", "--output", "out.wav", "--fast", "in.wav"}, copiedCli(GetParam().file));
    expectOneLineFailure(result, 1,
                         "play is not available: " + at("bin/aurelune_play.so") +
                             GetParam().reason);
    EXPECT_FALSE(fs::exists(at("out.wav")));
}

INSTANTIATE_TEST_SUITE_P(Broken, PlayModule, ::testing::ValuesIn(kBrokenModules),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Everything but `play` runs from the copy with no play module at all.
TEST_F(PlayModule, OtherCommandsNeedNoPlayModule) {
    if (realPluginPath()[0] == '\0') GTEST_SKIP() << "this build has no dsp_aurelune.so";
    const RunOptions copy = copiedCli(ModuleFile::none);
    writeWav(at("in.wav"), makeTestSignal(4410, 2, 44100));

    const std::vector<std::vector<std::string>> commands = {
        {"process", "--plugin", realPluginPath(), "in.wav", "out.wav"},
        {"info", "--plugin", realPluginPath()},
        {"about", "--plugin", realPluginPath()},
        {"demo", "--plugin", realPluginPath(), "demo"},
    };
    for (const auto& command : commands) {
        const RunResult result = runCli(command, copy);
        EXPECT_EQ(result.exitStatus, 0) << command[0] << ": " << result.err;
        EXPECT_EQ(result.err.find("not available"), std::string::npos) << command[0] << ": " << result.err;
    }
    EXPECT_EQ(readAudio(at("out.wav")).frames(), 4410);
    EXPECT_TRUE(fs::exists(at("demo/demo-output.wav")));
}

}  // namespace
}  // namespace aurelune::cli::test
