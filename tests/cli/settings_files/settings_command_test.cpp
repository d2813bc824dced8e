// `aurelune settings` and the warnings about a settings file: every key with
// its value and where it comes from, a warning naming the line for what the
// plug-in will not read as it looks, and the file still read as a player
// reads it.

#include <algorithm>
#include <sstream>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

// One row of the listing, split at its runs of two or more blanks.
std::vector<std::string> columns(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (at < row.size()) {
        std::size_t gap = row.find("  ", at);
        if (gap == std::string::npos) gap = row.size();
        cells.push_back(row.substr(at, gap - at));
        at = row.find_first_not_of(' ', gap);
        if (at == std::string::npos) break;
    }
    return cells;
}

// The listing's row of section/key, or an empty list.
std::vector<std::string> rowOf(const std::string& listing, const std::string& section,
                               const std::string& key) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cells = columns(line);
        if (cells.size() >= 2 && cells[0] == section && cells[1] == key) return cells;
    }
    return {};
}

int rowCount(const std::string& listing) {
    int rows = 0;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line))
        if (columns(line).size() == 6) ++rows;
    return rows - 1;  // the heading
}

TEST_F(CliTest, SettingsWithoutAFileListsEveryDefault) {
    const RunResult result = run({"settings"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("settings file: " + at("config/tonalith.ini") + " (not there"),
              std::string::npos)
        << result.out;
    // The 43 keys and the delivery stage's 4.
    EXPECT_EQ(rowCount(result.out), 47) << result.out;
    const std::vector<std::string> limiter = rowOf(result.out, "Delivery", "Limiter enabled");
    ASSERT_EQ(limiter.size(), 6u) << result.out;
    EXPECT_EQ(limiter[2], "0");
    EXPECT_EQ(limiter[4], "default");
    EXPECT_EQ(rowOf(result.out, "section", "key"),
              (std::vector<std::string>{"section", "key", "value", "unit", "from", "meaning"}));
    const std::vector<std::string> pre = rowOf(result.out, "Common", "Pre amplifier");
    ASSERT_EQ(pre.size(), 6u) << result.out;
    EXPECT_EQ(pre[2], "1");
    EXPECT_EQ(pre[3], "factor");
    EXPECT_EQ(pre[4], "default");
    // The values a first save writes, decay speeds as 101 - D.
    EXPECT_EQ(rowOf(result.out, "Singleband Compressor", "Decay speed").at(2), "76");
    EXPECT_EQ(rowOf(result.out, "Multiband Compressor", "Attack speed - Band 3").at(2), "0.0000533333");
    EXPECT_EQ(rowOf(result.out, "Multiband Compressor", "Maximum volume - Band 8").at(2), "1050");
}

TEST_F(CliTest, SettingsShowWhatTheFileSetsAndWhatStaysDefault) {
    writeFileBytes(at("config/tonalith.ini"),
                   "[Common]\nPre amplifier=2\n[Singleband Compressor]\nDecay speed=50\n"
                   "Maximum value=25000.9\nAttack speed=2\n[Multiband Compressor]\n"
                   "Maximum volume - Band 1=0.5\nAttack speed - Band 2=1\n[Stereo]\n"
                   "Mono or stereo only=-7\nExtra phase shift=nan\n");
    const RunResult result = run({"settings"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("settings file: " + at("config/tonalith.ini") + "\n"), std::string::npos);
    struct Expected {
        const char* section;
        const char* key;
        const char* value;
        const char* from;
    };
    const Expected expected[] = {
        {"Common", "Pre amplifier", "2", "file"},
        {"Common", "Post amplifier", "1", "default"},
        {"Singleband Compressor", "Decay speed", "50", "file"},
        {"Singleband Compressor", "Maximum value", "25000", "file"},  // truncated, as read
        {"Stereo", "Extra phase shift", "0", "default"},              // not finite: kept
        // Beyond what the signal path survives: not read, the default stays.
        {"Singleband Compressor", "Attack speed", "0.000015", "default"},
        {"Multiband Compressor", "Maximum volume - Band 1", "7980", "default"},
        {"Stereo", "Mono or stereo only", "0", "default"},
        // Beyond the window but survivable: read as it is.
        {"Multiband Compressor", "Attack speed - Band 2", "1", "file"},
    };
    for (const Expected& row : expected) {
        const std::vector<std::string> cells = rowOf(result.out, row.section, row.key);
        ASSERT_EQ(cells.size(), 6u) << row.key << "\n" << result.out;
        EXPECT_EQ(cells[2], row.value) << row.key;
        EXPECT_EQ(cells[4], row.from) << row.key;
    }
    // The user's own file gets the same warnings as a --settings file.
    EXPECT_NE(result.err.find("line 12: Extra phase shift: 'nan' is not a finite number"), std::string::npos)
        << result.err;
}

struct JunkLine {
    const char* name;
    const char* file;     // the whole settings file
    const char* warning;  // after "aurelune: warning: PATH "
};

void PrintTo(const JunkLine& junk, std::ostream* out) { *out << junk.name; }

const JunkLine kJunkLines[] = {
    {"NoKeyValue", "[Common]\nhello world\n", "line 2: 'hello world' is no key=value line; it is not read"},
    {"UnitAfterNumber", "[Common]\nPre amplifier=6dB\n",
     "line 2: Pre amplifier: '6dB' is not a number; the plug-in reads it as 6"},
    {"WordsForANumber", "[Stereo]\nImage width amplifier=wide\n",
     "line 2: Image width amplifier: 'wide' is not a number; the plug-in reads it as 0"},
    {"WordForASwitch", "[Stereo]\nEnabled=yes\n",
     "line 2: Enabled: 'yes' is not 0 or 1; the plug-in reads it as 0 (off)"},
    {"UnknownKey", "; a comment\n[Common]\nPre amp=2\n",
     "line 3: unknown key 'Pre amp' in [Common]; it is not read"},
    {"UnknownSection", "[Compressor]\nEnabled=0\n", "line 1: unknown section [Compressor]; its keys are not read"},
    {"OutsideAnySection", "Pre amplifier=2\n[Common]\n",
     "line 1: 'Pre amplifier' is outside any section; it is not read"},
    {"RepeatedKey", "[Common]\nPre amplifier=2\npre AMPLIFIER=3\n",
     "line 3: 'pre AMPLIFIER' again in [Common]; only the first is read"},
    {"RepeatedSection", "[Stereo]\n[Common]\n[stereo]\nEnabled=0\n",
     "line 3: [stereo] again; only the first [stereo] is read, not the keys below this line"},
    {"OutsideTheWindowsRange", "[Common]\nPost amplifier=20\n",
     "line 2: Post amplifier: '20' is outside 0 ... 10, the range the window gives; the plug-in "
     "takes it as it is"},
    // Values the signal path would not survive are not loaded at all.
    {"MonoOrStereoOnlyNotRead", "[Stereo]\nMono or stereo only=-7\n",
     "line 2: Mono or stereo only: '-7' is outside -1 ... 1, the values the plug-in reads; it is not "
     "read: the value in force stays, the default 0 when the plug-in starts"},
    {"AttackSpeedNotRead", "[Singleband Compressor]\nAttack speed=2\n",
     "line 2: Attack speed: '2' is outside 0 ... 1, the values the plug-in reads; it is not read: "
     "the value in force stays, the default 0.000015 when the plug-in starts"},
    {"BandMaximumVolumeNotRead", "[Multiband Compressor]\nMaximum volume - Band 1=0.5\n",
     "line 2: Maximum volume - Band 1: '0.5' is below 1, the least value the plug-in reads; it is "
     "not read: the value in force stays, the default 7980 when the plug-in starts"},
    {"AttackSpeedReadBeyondTheWindow", "[Multiband Compressor]\nAttack speed - Band 2=1\n",
     "line 2: Attack speed - Band 2: '1' is outside 0 ... 0.999999, the range the window gives; the "
     "plug-in takes it as it is"},
    {"DecaySpeedLimited", "[Singleband Compressor]\nDecay speed=0\n",
     "line 2: Decay speed: '0' is outside 1 ... 100, the range the window gives; the plug-in "
     "limits it to that range"},
    {"LongerThanRead", "[Common]\nPre amplifier=1.00000000000000000000000000000000001\n",
     "line 2: 'Pre amplifier' has a value longer than 31 characters; the plug-in reads only "
     "'1.00000000000000000000000000000'"},
};

class SettingsWarnings : public CliTest, public ::testing::WithParamInterface<JunkLine> {};

TEST_P(SettingsWarnings, NameTheLineAndWhatThePlugInMakesOfIt) {
    writeFileBytes(at("junk.ini"), GetParam().file);
    const RunResult result = run({"settings", "--settings", "junk.ini"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, std::string("aurelune: warning: junk.ini ") + GetParam().warning + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cli, SettingsWarnings, ::testing::ValuesIn(kJunkLines),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CliTest, CleanSettingsFilesGetNoWarning) {
    // What a save writes, with comments, blank lines, quotes and odd case.
    writeFileBytes(at("clean.ini"),
                   "\xEF\xBB\xBF; preset\n[common]\nPRE AMPLIFIER = 1.5\n\n# more\n"
                   "[Singleband Compressor]\nEnabled=1\nAttack speed=\"0.000015\"\nMaximum value=\n"
                   "[Multiband Compressor]\nDecay speed - Band 8=76\n[Stereo]\nExtra phase shift=-0.35\n");
    const RunResult result = run({"settings", "--settings", "clean.ini"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(rowOf(result.out, "Common", "Pre amplifier").at(2), "1.5");
    EXPECT_EQ(rowOf(result.out, "Stereo", "Extra phase shift").at(2), "-0.35");
}

// A UTF-16 file (with its byte order mark) is checked as the text it holds.
TEST_F(CliTest, Utf16SettingsFilesAreCheckedAsTheirText) {
    const std::string text = "[Common]\r\nPre amplifier=6dB\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) utf16 += std::string{c, '\0'};
    writeFileBytes(at("wide.ini"), utf16);
    const RunResult result = run({"settings", "--settings", "wide.ini"});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "aurelune: warning: wide.ini line 2: Pre amplifier: '6dB' is not a number; "
                          "the plug-in reads it as 6\n");
    EXPECT_EQ(rowOf(result.out, "Common", "Pre amplifier").at(2), "6");
}

// The presets that ship are clean.
TEST_F(CliTest, PresetsGetNoWarning) {
    for (const char* preset : {"broadcast-loud", "gentle-music", "speech-mono-safe", "transparent"}) {
        const RunResult result =
            run({"settings", "--settings", std::string(PRESETS_FOLDER "/") + preset + ".ini"});
        EXPECT_EQ(result.exitStatus, 0) << preset;
        EXPECT_EQ(result.err, "") << preset;
    }
}

// The presets that ship are there by name: `presets` lists them and
// --preset NAME is the same as --settings with the preset's file.
TEST_F(CliTest, PresetsByName) {
    const RunResult listed = run({"presets"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    for (const char* preset : {"broadcast-loud", "gentle-music", "speech-mono-safe", "transparent"}) {
        EXPECT_NE(listed.out.find(std::string("\n") + preset + "\n    Aurelune preset: "),
                  std::string::npos)
            << preset << "\n" << listed.out;
        const std::string file = std::string(PRESETS_FOLDER "/") + preset + ".ini";
        const RunResult byName = run({"settings", "--preset", preset});
        const RunResult byFile = run({"settings", "--settings", file});
        ASSERT_EQ(byName.exitStatus, 0) << byName.err;
        // Past the first line, which names the file.
        EXPECT_EQ(byName.out.substr(byName.out.find('\n')), byFile.out.substr(byFile.out.find('\n')))
            << preset;
    }
    writeWav(at("in.wav"), makeTestSignal(8820, 2, 44100));
    ASSERT_EQ(run({"process", "--preset", "speech-mono-safe.ini", "in.wav", "by-name.wav"}).exitStatus, 0);
    ASSERT_EQ(run({"process", "--settings", PRESETS_FOLDER "/speech-mono-safe.ini", "in.wav",
                   "by-file.wav"})
                  .exitStatus,
              0);
    EXPECT_EQ(readAudio(at("by-name.wav")).samples, readAudio(at("by-file.wav")).samples);
}

TEST_F(CliTest, AMissingSettingsFileIsAnError) {
    const RunResult result = run({"settings", "--settings", "missing.ini"});
    expectOneLineFailure(result, 1, "--settings missing.ini: No such file or directory");
}

// A junk file warns at every command that takes it, and the plug-in still
// reads it as a player does: "6dB" is 6, the unknown key is ignored.
TEST_F(CliTest, ProcessWarnsAndReadsTheFileAsThePlayerDoes) {
    if (realPluginPath()[0] == '\0') GTEST_SKIP() << "this build has no dsp_aurelune.so";
    writeWav(at("in.wav"), makeTestSignal(8820, 2, 44100));
    writeFileBytes(at("junk.ini"), "[Common]\nPre amplifier=0.5dB\nhello world\n[Stereo]\nEnabled=0\n");
    writeFileBytes(at("clean.ini"), "[Common]\nPre amplifier=0.5\n[Stereo]\nEnabled=0\n");
    const RunResult junk = run({"process", "--settings", "junk.ini", "in.wav", "junk.wav"});
    ASSERT_EQ(junk.exitStatus, 0) << junk.err;
    EXPECT_NE(junk.err.find("aurelune: warning: junk.ini line 2: Pre amplifier: '0.5dB' is not a number"),
              std::string::npos)
        << junk.err;
    EXPECT_NE(junk.err.find("aurelune: warning: junk.ini line 3: 'hello world'"), std::string::npos);
    const RunResult clean = run({"process", "--settings", "clean.ini", "in.wav", "clean.wav"});
    ASSERT_EQ(clean.exitStatus, 0) << clean.err;
    EXPECT_EQ(clean.err.find("warning"), std::string::npos) << clean.err;
    EXPECT_EQ(readAudio(at("junk.wav")).samples, readAudio(at("clean.wav")).samples);
    // Once per run, also with a worker per file; none with --quiet.
    mkdir(at("out").c_str(), 0755);
    const RunResult batch = run({"process", "--jobs", "2", "--settings", "junk.ini", "in.wav",
                                 "clean.wav", "--output-dir", "out"});
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_EQ(batch.err.find("line 2:"), batch.err.rfind("line 2:")) << batch.err;
    const RunResult quiet = run({"process", "-q", "--settings", "junk.ini", "in.wav", "quiet.wav"});
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// A run names a file for its settings: the first warnings and how many
// more; `settings` is where every one is reviewed.
TEST_F(CliTest, RunsCapTheWarningsAndSettingsListsThemAll) {
    std::string junk = "[Common]\n";
    for (int i = 0; i < 30; ++i) junk += "junk line " + std::to_string(i) + "\n";
    writeFileBytes(at("junk.ini"), junk);
    writeWav(at("in.wav"), makeTestSignal(2000, 2, 44100));
    const auto lines = [](const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    const RunResult processed =
        run({"process", "--settings", "junk.ini", "in.wav", "out.wav"});
    ASSERT_EQ(processed.exitStatus, 0) << processed.err;
    EXPECT_EQ(lines(processed.err), 21) << processed.err;
    EXPECT_NE(processed.err.find("line 21: 'junk line 19'"), std::string::npos) << processed.err;
    EXPECT_NE(processed.err.find("aurelune: warning: junk.ini: 10 more lines with warnings "
                                 "('aurelune settings --settings junk.ini' lists every one)\n"),
              std::string::npos)
        << processed.err;
    const RunResult listed = run({"settings", "--settings", "junk.ini"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_EQ(lines(listed.err), 30) << listed.err;
}

TEST_F(CliTest, SettingsTakesOnlyTheSettingsOption) {
    expectOneLineFailure(run({"settings", "--block", "10"}), 2, "'--block' is not an option of 'settings'");
    expectOneLineFailure(run({"settings", "x.ini"}), 2, "'settings' takes no file names");
}

}  // namespace
}  // namespace aurelune::cli::test
