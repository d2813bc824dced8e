// Every kind of bad input the host must refuse: a clear one-line reason, a
// non-zero status, and not a byte changed in the folder (no output file, no
// temporary file left, an existing output file untouched, the input intact).

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <random>

#include "tests/support/unprivileged.h"
#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

struct BadCommand {
    const char* name;
    std::vector<std::string> arguments;  // "{standin}", "{noexport}" are replaced
    std::map<std::string, std::string> environment;
    int status;
    const char* reason;
};

const BadCommand kBadCommands[] = {
    // Input files.
    {"MissingInput",
     {"process", "-y", "--plugin", "{standin}", "missing.wav", "existing.wav"},
     {},
     1,
     "missing.wav: No such file or directory"},
    {"GarbageInput",
     {"process", "-y", "--plugin", "{standin}", "garbage.wav", "existing.wav"},
     {},
     1,
     "garbage.wav: not an audio file that can be read"},
    {"EmptyInputFile",
     {"process", "-y", "--plugin", "{standin}", "empty.wav", "existing.wav"},
     {},
     1,
     "empty.wav: not an audio file that can be read"},
    {"InputIsAFolder",
     {"process", "-y", "--plugin", "{standin}", "folder.wav", "existing.wav"},
     {},
     1,
     "folder.wav: Is a directory; name the files in it (folder.wav/*) and --output-dir DIR"},
    {"ThreeChannels",
     {"process", "-y", "--plugin", "{standin}", "three.wav", "existing.wav"},
     {},
     1,
     "three.wav: 3 channels; only mono and stereo can be processed"},
    // Output files.
    {"UnsupportedOutputExtension",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "existing.aiff"},
     {},
     2,
     "existing.aiff: the output name must end in .wav, .flac, .ogg, .opus, .mp3, .m4a or .raw"},
    {"OutputWithoutExtension",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "result"},
     {},
     2,
     "result: the output name must end in .wav, .flac, .ogg, .opus, .mp3, .m4a or .raw (or name one with "
     "--format)"},
    {"FormatAgainstTheName",
     {"process", "--format", "flac", "in.wav", "out.wav"},
     {},
     2,
     "cannot write out.wav: its name says WAV but --format says FLAC"},
    {"UnknownFormat",
     {"process", "--format", "aiff", "in.wav", "out"},
     {},
     2,
     "--format aiff: not a format that can be written (wav, flac, ogg, opus, mp3, m4a or raw)"},
    {"StandardOutputWithoutFormat",
     {"process", "in.wav", "-"},
     {},
     2,
     "writing to standard output needs --format"},
    {"BitrateForALosslessFormat",
     {"process", "--bitrate", "128", "in.wav", "out.flac"},
     {},
     2,
     "--bitrate: FLAC is lossless and has no bit rate to choose"},
    {"BitrateAndQuality",
     {"process", "--bitrate", "128", "--quality", "3", "in.wav", "out.mp3"},
     {},
     2,
     "--bitrate and --quality: give one of them"},
    {"Mp3AtTheInputsRate",
     {"process", "--plugin", "{standin}", "high.wav", "out.mp3"},
     {},
     1,
     "cannot write out.mp3: MP3 takes 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or "
     "48000 Hz, not 96000 Hz"},
    // Outputs that exist or are the input.
    {"ExistingOutputWithoutOverwrite",
     {"process", "--plugin", "{standin}", "in.wav", "existing.wav"},
     {},
     4,
     "existing.wav exists (--overwrite replaces it)"},
    {"OutputIsTheInput",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "in.wav"},
     {},
     4,
     "cannot write in.wav: it is the input in.wav (name another output)"},
    {"OutputIsALinkToTheInput",
     {"process", "--overwrite", "--plugin", "{standin}", "in.wav", "link.wav"},
     {},
     4,
     "cannot write link.wav: it is the input in.wav"},
    {"OutputFolderIsTheInputsFolder",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "--output-dir", "."},
     {},
     4,
     "cannot write ./in.wav: it is the input in.wav"},
    {"OutputFolderBelowAFile",
     {"process", "--plugin", "{standin}", "in.wav", "--output-dir", "notes.txt/done"},
     {},
     1,
     "--output-dir notes.txt/done: Not a directory"},
    {"GaplessInputsOfDifferentRates",
     {"process", "--gapless", "--plugin", "{standin}", "in.wav", "high.wav", "--output-dir",
      "outdir"},
     {},
     1,
     "--gapless: high.wav (2 channels at 96000 Hz) does not continue in.wav (2 channels at 44100 Hz)"},
    {"GaplessMonoAfterStereo",
     {"process", "--gapless", "--plugin", "{standin}", "in.wav", "mono.wav", "--output-dir",
      "outdir"},
     {},
     1,
     "--gapless: mono.wav (1 channel at 44100 Hz) does not continue in.wav (2 channels at 44100 Hz)"},
    {"OutputFolderMissing",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "nowhere/out.wav"},
     {},
     1,
     "cannot write nowhere/out.wav: No such file or directory"},
    {"OutputFolderIsAFile",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "notes.txt/out.wav"},
     {},
     1,
     "cannot write notes.txt/out.wav: Not a directory"},
    {"OutputIsAFolder",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "folder.wav"},
     {},
     1,
     "cannot write folder.wav: Is a directory"},
    {"OutputIsASocket",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "socket.wav"},
     {},
     1,
     "cannot write socket.wav: it exists and is not a regular file"},
    // The plug-in.
    {"PluginNotFound",
     {"process", "-y", "--plugin", "missing.so", "in.wav", "existing.wav"},
     {},
     1,
     "plug-in not found: missing.so"},
    {"PluginWithoutExport",
     {"process", "-y", "--plugin", "{noexport}", "in.wav", "existing.wav"},
     {},
     1,
     "is not a DSP plug-in: it has no winampDSPGetHeader2 export"},
    {"PluginNotALibrary",
     {"process", "-y", "--plugin", "fake.so", "in.wav", "existing.wav"},
     {},
     1,
     "cannot load plug-in"},
    {"PluginOfAnotherInterface",
     {"process", "-y", "--plugin", "{standin}", "in.wav", "existing.wav"},
     {{"AURELUNE_STANDIN_VERSION", "0x21"}},
     1,
     "plug-in interface version 0x21 is not the supported 0x20"},
    // A module the plug-in lacks is a slip of the command line.
    {"NoSuchModule",
     {"process", "-y", "--plugin", "{standin}", "--module", "2", "in.wav", "existing.wav"},
     {},
     2,
     "the plug-in has no module 2"},
    {"NoSuchModuleOfTheEngine",
     {"process", "-y", "--module", "2", "in.wav", "existing.wav"},
     {},
     2,
     "the plug-in has no module 2"},
    {"InfoPluginNotFound",
     {"info", "--plugin", "missing.so"},
     {},
     1,
     "plug-in not found: missing.so"},
    {"AnalyzeLoadsNoPlugin",
     {"analyze", "--plugin", "/nonexistent.so", "in.wav"},
     {},
     2,
     "'--plugin' is not an option of 'analyze'"},
    {"AboutWithoutExport",
     {"about", "--plugin", "{noexport}"},
     {},
     1,
     "has no winampDSPGetHeader2 export"},
    // Settings.
    {"SettingsFileMissing",
     {"process", "-y", "--plugin", "{standin}", "--settings", "missing.ini", "in.wav", "existing.wav"},
     {},
     1,
     "--settings missing.ini: No such file or directory"},
    // An audio file named by mistake is no settings file, whichever command reads it.
    {"SettingsFileNotText",
     {"process", "-y", "--plugin", "{standin}", "--settings", "in.wav", "in.wav", "existing.wav"},
     {},
     1,
     "--settings in.wav: not a settings file: it holds binary data (byte 0x"},
    {"SettingsFileNotTextQuiet",
     {"process", "-q", "--settings", "in.wav", "in.wav", "new.wav"},
     {},
     1,
     "--settings in.wav: not a settings file"},
    {"SettingsFileNotTextForDemo",
     {"demo", "--settings", "garbage.wav", "newdemo"},
     {},
     1,
     "--settings garbage.wav: not a settings file"},
    {"SettingsFileNotTextListed",
     {"settings", "--settings", "in.wav"},
     {},
     1,
     "--settings in.wav: not a settings file"},
    {"UnknownPreset",
     {"process", "--preset", "broadcast-lowd", "in.wav", "new.wav"},
     {},
     2,
     "--preset broadcast-lowd: no such preset; did you mean 'broadcast-loud'? (there are: "
     "broadcast-loud, gentle-music, speech-mono-safe, transparent; see 'aurelune presets')"},
    {"PresetAndSettings",
     {"process", "--preset", "transparent", "--settings", "x.ini", "in.wav", "new.wav"},
     {},
     2,
     "--preset and --settings both name the settings: give one"},
    {"SettingsFileIsAFolder",
     {"process", "-y", "--plugin", "{standin}", "--settings", "folder.wav", "in.wav", "existing.wav"},
     {},
     1,
     "--settings folder.wav: not a regular file"},
    // The command line.
    {"BlockZero",
     {"process", "-y", "--block", "0", "in.wav", "existing.wav"},
     {},
     2,
     "--block needs a whole number of frames from 1 to 1048576, not '0'"},
    {"BlockNegative",
     {"process", "-y", "--block", "-5", "in.wav", "existing.wav"},
     {},
     2,
     "--block needs a whole number of frames from 1 to 1048576, not '-5'"},
    {"BlockNotANumber",
     {"process", "-y", "--block", "abc", "in.wav", "existing.wav"},
     {},
     2,
     "--block needs a whole number of frames from 1 to 1048576, not 'abc'"},
    {"BlockTrailingText", {"process", "--block=12x", "in.wav", "existing.wav"}, {}, 2, "not '12x'"},
    {"BlockEmpty", {"process", "--block=", "in.wav", "existing.wav"}, {}, 2, "not ''"},
    {"BlockTooLarge",
     {"process", "-y", "--block", "1048577", "in.wav", "existing.wav"},
     {},
     2,
     "not '1048577'"},
    {"BlockOverflowing",
     {"process", "-y", "--block", "99999999999999999999", "in.wav", "existing.wav"},
     {},
     2,
     "not '99999999999999999999'"},
    {"BlockWithoutValue",
     {"process", "in.wav", "existing.wav", "--block"},
     {},
     2,
     "--block needs a value"},
    {"ModuleNotANumber",
     {"process", "--module", "one", "in.wav", "existing.wav"},
     {},
     2,
     "--module needs a module number"},
    {"UnknownCommand",
     {"proces", "in.wav", "existing.wav"},
     {},
     2,
     "unknown command 'proces'; did you mean 'process'?"},
    {"UnknownCommandFarFromAny", {"convert", "in.wav"}, {}, 2, "unknown command 'convert' (try"},
    {"UnknownOption",
     {"process", "--blok", "5", "in.wav", "existing.wav"},
     {},
     2,
     "unknown option '--blok'; did you mean '--block'?"},
    {"MistypedOption",
     {"process", "--overwirte", "in.wav", "existing.wav"},
     {},
     2,
     "unknown option '--overwirte'; did you mean '--overwrite'?"},
    {"VersionMistyped", {"--verison"}, {}, 2, "unknown option '--verison'; did you mean '--version'?"},
    {"VersionAsCapitalV", {"-V"}, {}, 2, "unknown option '-V'; did you mean '--version'?"},
    {"VersionMistypedAfterACommand",
     {"process", "--verison", "in.wav", "out.wav"},
     {},
     2,
     "unknown option '--verison'; did you mean '--version'?"},
    {"UnknownLetterAmongShortOptions",
     {"process", "-yx", "in.wav", "out.wav"},
     {},
     2,
     "unknown option '-x' (in '-yx')"},
    {"AttachedValueChecked",
     {"process", "-j0", "in.wav", "out.wav"},
     {},
     2,
     "-j needs a number of files at once from 1 to 1024, not '0'"},
    {"ShortOptionOfAnotherCommand", {"analyze", "-yq", "in.wav"}, {}, 2,
     "'-y' (in '-yq') is not an option of 'analyze'"},
    {"FlagWithAValue", {"process", "--gapless=1", "in.wav", "out.wav"}, {}, 2, "--gapless takes no value"},
    {"JobsZero",
     {"process", "--jobs", "0", "in.wav", "out.wav"},
     {},
     2,
     "--jobs needs a number of files at once from 1 to 1024, not '0'"},
    {"QualityBeyondTen",
     {"process", "--quality", "11", "in.wav", "out.ogg"},
     {},
     2,
     "--quality needs a quality from 0 to 10, not '11'"},
    {"OneOperand",
     {"process", "in.wav"},
     {},
     2,
     "'process' needs an input and an output file, or inputs and --output-dir DIR"},
    {"ThreeOperands",
     {"process", "in.wav", "a.wav", "b.wav"},
     {},
     2,
     "'process' with several inputs needs --output-dir DIR"},
    {"GaplessWithoutFolder",
     {"process", "--gapless", "in.wav", "out.wav"},
     {},
     2,
     "--gapless needs its inputs and --output-dir DIR"},
    {"StandardInputIntoAFolder",
     {"process", "-", "--output-dir", "outdir"},
     {},
     2,
     "standard input has no name for --output-dir"},
    {"OptionOfAnotherCommand",
     {"info", "--block", "5"},
     {},
     2,
     "'--block' is not an option of 'info'"},
    {"InfoWithOperand", {"info", "in.wav"}, {}, 2, "'info' takes no file names"},
    {"EmptyFileName", {"process", "in.wav", ""}, {}, 2, "an empty file name"},
    // Loudness analysis.
    {"AnalyzeWithoutFiles", {"analyze", "--json"}, {}, 2, "'analyze' needs at least one file"},
    {"AnalyzeMissingFile", {"analyze", "missing.wav"}, {}, 1, "missing.wav: No such file or directory"},
    {"AnalyzeGarbage", {"analyze", "--json", "garbage.wav"}, {}, 1,
     "garbage.wav: not an audio file that can be read"},
    {"AnalyzeThreeChannels", {"analyze", "three.wav"}, {}, 1,
     "three.wav: 3 channels; only mono and stereo can be measured"},
    {"JsonWithValue", {"analyze", "--json=yes", "in.wav"}, {}, 2, "--json takes no value"},
    {"JsonOfProcess",
     {"process", "--json", "in.wav", "existing.wav"},
     {},
     2,
     "'--json' is not an option of 'process'"},
    {"ReportOfAnalyze", {"analyze", "--report", "in.wav"}, {}, 2,
     "'--report' is not an option of 'analyze'"},
    {"PlotWithoutValue", {"process", "in.wav", "existing.wav", "--plot"}, {}, 2, "--plot needs a value"},
    {"PlotOfAnUnknownKind",
     {"process", "--plugin", "{standin}", "--plot", "picture.gif", "in.wav", "new.wav"},
     {},
     2,
     "picture.gif: the picture's name must end in .png, .svg or .pdf"},
    {"PlotFolderMissing",
     {"process", "--plugin", "{standin}", "--plot", "nowhere/picture.png", "in.wav", "new.wav"},
     {},
     1,
     "cannot write nowhere/picture.png: No such file or directory"},
    {"PlotOfSeveralFiles",
     {"process", "--plot", "p.png", "in.wav", "--output-dir", "folder.wav"},
     {},
     2,
     "--plot takes one input and one output (or a --gapless album), not several files"},
    // Batches as tasks.
    {"FilesFromWithoutOutputDir", {"process", "--files-from", "list", "in.wav", "out.wav"}, {}, 2,
     "--files-from needs --output-dir DIR"},
    {"MissingList",
     {"process", "--plugin", "{standin}", "--files-from", "nolist", "--output-dir", "outdir"},
     {},
     1,
     "--files-from nolist: No such file or directory"},
    {"NulWithoutList", {"process", "-0", "in.wav", "--output-dir", "outdir"}, {}, 2,
     "-0 (--null) applies to a --files-from list"},
    {"ShardBeyondItsCount", {"process", "--shard", "4/4", "in.wav", "--output-dir", "outdir"}, {}, 2,
     "--shard needs K/N, share K (counted from 0) of N tasks, 0 <= K < N; not '4/4'"},
    {"KeepFoldersWithoutOutputDir", {"process", "--keep-folders", "sub", "in.wav", "out.wav"}, {}, 2,
     "--keep-folders needs --output-dir DIR"},
    {"SkipExistingAndOverwrite",
     {"process", "--skip-existing", "-y", "in.wav", "--output-dir", "outdir"},
     {},
     2,
     "--skip-existing keeps the outputs that exist, --overwrite replaces them"},
    {"ShardOfAGaplessAlbum",
     {"process", "--gapless", "--shard", "0/2", "in.wav", "sub/other.wav", "--output-dir", "outdir"},
     {},
     2,
     "--gapless takes the album whole, without --shard"},
    {"LogInAFile",
     {"process", "--plugin", "{standin}", "--log", "notes.txt/log", "in.wav", "--output-dir", "outdir"},
     {},
     1,
     "--log notes.txt/log: Not a directory"},
    {"PlotOfAnalyze", {"analyze", "--plot", "p.png", "in.wav"}, {}, 2,
     "'--plot' is not an option of 'analyze'"},
    {"ModuleOfAnalyze", {"analyze", "--module", "0", "in.wav"}, {}, 2,
     "'--module' is not an option of 'analyze'"},
};

class CommandErrors : public CliTest, public ::testing::WithParamInterface<BadCommand> {
protected:
    void SetUp() override {
        writeWav(at("in.wav"), makeTestSignal(2000, 2, 44100));
        writeWav(at("three.wav"), makeTestSignal(300, 3, 44100));
        writeWav(at("mono.wav"), makeTestSignal(300, 1, 44100));
        writeWav(at("high.wav"), makeTestSignal(300, 2, 96000));
        mkdir(at("sub").c_str(), 0755);
        writeWav(at("sub/in.wav"), makeTestSignal(300, 2, 44100));
        writeWav(at("sub/other.wav"), makeTestSignal(300, 2, 44100));
        mkdir(at("outdir").c_str(), 0755);
        writeFileBytes(at("outdir/other.flac"), "an earlier result\n");
        ASSERT_EQ(symlink("in.wav", at("link.wav").c_str()), 0);
        std::mt19937 random(7);
        std::string garbage(4000, '\0');
        for (char& c : garbage) c = static_cast<char>(random());
        writeFileBytes(at("garbage.wav"), garbage);
        writeFileBytes(at("fake.so"), garbage);
        writeFileBytes(at("empty.wav"), "");
        writeFileBytes(at("existing.wav"), "an earlier result\n");
        writeFileBytes(at("existing.aiff"), "an earlier result\n");
        writeFileBytes(at("notes.txt"), "not a folder\n");
        mkdir(at("folder.wav").c_str(), 0755);
        // Neither a file nor a device or pipe to stream to.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = at("socket.wav");
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(socket);
    }
};

TEST_P(CommandErrors, RefusedWithReasonAndNothingWritten) {
    const BadCommand& bad = GetParam();
    std::vector<std::string> arguments;
    for (std::string argument : bad.arguments) {
        if (argument == "{standin}") argument = standinPluginPath();
        if (argument == "{noexport}") argument = noExportLibraryPath();
        arguments.push_back(argument);
    }
    RunOptions runOptions = options();
    for (const auto& entry : bad.environment) runOptions.environment.push_back(entry);

    const FolderSnapshot before = snapshotFolder(scratch.path());
    const RunResult result = runCli(arguments, runOptions);
    expectOneLineFailure(result, bad.status, bad.reason);
    EXPECT_EQ(snapshotFolder(scratch.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cli, CommandErrors, ::testing::ValuesIn(kBadCommands),
                         [](const ::testing::TestParamInfo<BadCommand>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(CliTest, UsageWithoutArgumentsGoesToStandardErrorAndFails) {
    const RunResult result = run({});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Usage: aurelune COMMAND"), std::string::npos);
}

TEST_F(CliTest, HelpGoesToStandardOutputAndSucceeds) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}}) {
        const RunResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        for (const char* word :
             {"process", "info", "about", "demo", "--plugin", "--module", "--block", "--settings"})
            EXPECT_NE(result.out.find(word), std::string::npos) << word;
    }
}

// As nobody when the tests run as root (tests/support/unprivileged.h).
TEST_F(CliTest, UnwritableOutputFolderIsRefused) {
    writeWav(at("in.wav"), makeTestSignal(2000, 2, 44100));
    mkdir(at("locked").c_str(), 0555);
    aurelune::test::asUnprivileged(scratch.path(), [&] {
        const FolderSnapshot before = snapshotFolder(scratch.path());
        const RunResult result =
            run({"process", "-y", "--plugin", standinPluginPath(), "in.wav", "locked/out.wav"});
        expectOneLineFailure(result, 1, "cannot write locked/out.wav: Permission denied");
        EXPECT_EQ(snapshotFolder(scratch.path()), before);
    });
}

}  // namespace
}  // namespace aurelune::cli::test
