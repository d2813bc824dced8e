// The settings file as a whole: what a save writes, what a load takes, and
// which fields a missing, empty or odd value leaves alone.

#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/processor_settings.h"
#include "settings/profile.h"
#include "settings_test_support.h"
#include "tests/support/unprivileged.h"

namespace aurelune {
namespace {

using test::expectSameSettings;
using test::readTextFile;
using test::writeTextFile;

// What a save writes for the load-time defaults, whole.
const char* const kCommonSection =
    "[Common]\n"
    "Pre amplifier=1\n"
    "Post amplifier=1\n"
    "CPU usage=1\n";
// Split from the [Common] text because the test of user-added lines expects these sections
// unchanged after a different [Common]. The numbers are file forms, not field values: a decay
// speed of 25 appears as 101 - 25 = 76, and band 3's attack speed 5.333333333333333e-05 appears
// cut to ten decimals.
const char* const kOtherSections =
    "[Singleband Compressor]\n"
    "Enabled=1\n"
    "Difference=0\n"
    "Maximum volume=2\n"
    "Maximum value=25000\n"
    "Attack speed=0.000015\n"
    "Decay speed=76\n"
    "[Multiband Compressor]\n"
    "Enabled=1\n"
    "Difference=0\n"
    "Delay enabled=1\n"
    "Maximum volume - Band 1=7980\n"
    "Maximum volume - Band 2=5460\n"
    "Maximum volume - Band 3=4200\n"
    "Maximum volume - Band 4=3570\n"
    "Maximum volume - Band 5=3150\n"
    "Maximum volume - Band 6=3150\n"
    "Maximum volume - Band 7=4200\n"
    "Maximum volume - Band 8=1050\n"
    "Attack speed - Band 1=0.00002\n"
    "Attack speed - Band 2=0.000036\n"
    "Attack speed - Band 3=0.0000533333\n"
    "Attack speed - Band 4=0.000075\n"
    "Attack speed - Band 5=0.00009\n"
    "Attack speed - Band 6=0.00006\n"
    "Attack speed - Band 7=0.000048\n"
    "Attack speed - Band 8=0.000027\n"
    "Decay speed - Band 1=76\n"
    "Decay speed - Band 2=76\n"
    "Decay speed - Band 3=76\n"
    "Decay speed - Band 4=76\n"
    "Decay speed - Band 5=76\n"
    "Decay speed - Band 6=76\n"
    "Decay speed - Band 7=76\n"
    "Decay speed - Band 8=76\n"
    "[Stereo]\n"
    "Enabled=1\n"
    "Delay enabled=1\n"
    "Difference=0\n"
    "Image phase amplifier=0\n"
    "Image width amplifier=1\n"
    "Extra phase shift=0\n"
    "Mono or stereo only=0\n";

std::string defaultsText() { return std::string(kCommonSection) + kOtherSections; }

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder, no
// settings file and a record at its defaults. Nothing carries over between tests; within one test
// the record does carry over from load to load.
class SettingsFileTest : public ::testing::Test {
protected:
    // Writes the file, loads it into the record.
    void load(const std::string& text) {
        // The write truncates, so the file holds just this text. The record is not reset: keys
        // absent from the text leave whatever the test stored before, which is why the loops below
        // set their fields again in each round.
        writeTextFile(path, text);
        loadSettings(liveSettings, path.c_str());
    }

    // Must stay declared before path: members are initialised in declaration order, and path is
    // built by calling folder.file().
    test::TemporaryFolder folder;
    const std::string path = folder.file("tonalith.ini");
    // The record the settings are loaded into and saved from, at its defaults.
    ProcessorSettings liveSettings;
};

TEST_F(SettingsFileTest, SaveOfTheDefaultsWritesTheFortyThreeKeysInOrder) {
    // No file exists yet, so the key order found below comes from the save itself and not from
    // lines that were already there.
    saveSettings(liveSettings, path.c_str());
    EXPECT_EQ(defaultsText(), readTextFile(path));
}

TEST_F(SettingsFileTest, WriteNumberRoundsToTenDecimalsWithoutTrailingZeros) {
    // Ten decimals means an error of up to 0.5e-10. 5.333333333333333e-05 becomes 0.0000533333,
    // 8189.999999999999 is 1e-12 short of 8190 and rounds up to it, and -4e-11 is less than half a
    // step from zero, so the minus sign has to go as well.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1"},
        {1.5, "1.5"},
        {0.25, "0.25"},
        {25000, "25000"},
        {1.5e-05, "0.000015"},
        {5.333333333333333e-05, "0.0000533333"},
        {-0.5, "-0.5"},
        {-1.0, "-1"},
        {8189.999999999999, "8190"},
        {0.0, "0"},
        {-0.0, "0"},
        {-4e-11, "0"},  // rounds to zero: no sign
        {9.99999999999, "10"},  // the carry runs into the integer part
    };
    for (const auto& c : cases) {
        writeNumber("Common", "Value", c.value, path.c_str());
        // Declared inside the loop so that it is empty again for each case; a read that stored
        // nothing would then fail the comparison and not pass on the text of the case before.
        char text[profile::kValueCapacity] = "";
        profile::readText("Common", "Value", "", text, profile::kValueCapacity, path.c_str());
        EXPECT_STREQ(c.text, text) << "value " << c.value;
    }
    // Each write replaced the one value.
    EXPECT_EQ("[Common]\nValue=10\n", readTextFile(path));
}

TEST_F(SettingsFileTest, WriteNumberLeavesTheKeyAloneForANonFiniteValue) {
    // A finite value goes in first. Without it the test could not tell a key that was left alone
    // from one that was written as empty or removed.
    writeNumber("Common", "Value", 2.0, path.c_str());
    writeNumber("Common", "Value", std::nan(""), path.c_str());
    writeNumber("Common", "Value", HUGE_VAL, path.c_str());
    EXPECT_EQ("[Common]\nValue=2\n", readTextFile(path));
}

TEST_F(SettingsFileTest, MissingFileChangesNothingAndCreatesNothing) {
    // Both values differ from the defaults, so a load that fell back to defaults for a missing
    // file would be noticed. Slot 0 of the bands has no key in the file at all.
    liveSettings.preAmplifier = 3.25;
    liveSettings.bandAttackSpeed[0] = 0.5;
    ProcessorSettings before;
    copySettings(liveSettings, before);

    loadSettings(liveSettings, path.c_str());

    expectSameSettings(before, liveSettings);
    EXPECT_FALSE(test::fileExists(path));
}

TEST_F(SettingsFileTest, FileWithOnlyThePreAmplifierChangesOnlyThePreAmplifier) {
    ProcessorSettings expected;
    copySettings(liveSettings, expected);
    expected.preAmplifier = 2.0;

    load("[Common]\nPre amplifier=2\n");

    expectSameSettings(expected, liveSettings);
}

TEST_F(SettingsFileTest, EmptyValuesAndMissingSectionsKeepTheirFields) {
    // Chosen so that a wrong reading shows: the default for Enabled is 1, an empty maximum value
    // read as a number would give 0, and an empty decay speed read as 0 would end at the limit of
    // 100. The last field belongs to [Stereo], which the loaded text lacks.
    liveSettings.singleEnabled = 0;
    liveSettings.singleMaximumValue = 1234;
    liveSettings.singleDecaySpeed = 40.0;
    liveSettings.monoOrStereoOnly = -0.25;
    ProcessorSettings expected;
    copySettings(liveSettings, expected);

    load("[Singleband Compressor]\nEnabled=\nMaximum value=\nDecay speed=   \n");

    expectSameSettings(expected, liveSettings);
}

TEST_F(SettingsFileTest, FlagsTakeTheLowEightBitsOfTheInteger) {
    // 257 is 0x101, so its low byte is 1; -1 has all bits set and gives 255. Parsing is decimal
    // and stops at the first character that does not fit: "1.9" gives 1 and "0x10" gives 0. The 1
    // followed by twenty zeros is a multiple of 256, so its own low byte would be 0; the saturated
    // maximum ends in 0xFF and gives 255.
    const struct {
        const char* text;
        int flag;
    } cases[] = {
        {"1", 1}, {"0", 0}, {"2", 2}, {"257", 1}, {"-1", 255}, {"  7 ", 7},
        {"+3", 3}, {"1.9", 1}, {"abc", 0}, {"0x10", 0}, {"12abc", 12},
        // Beyond the range of long, atoi saturates here: on, not the low bits.
        {"100000000000000000000", 255}, {"-100000000000000000000", 0},
    };
    for (const auto& c : cases) {
        // 99 is none of the expected results, so a load that skipped the key cannot pass.
        liveSettings.stereoDelayEnabled = 99;
        load(std::string("[Stereo]\nDelay enabled=") + c.text + "\n");
        EXPECT_EQ(c.flag, int{liveSettings.stereoDelayEnabled.get()}) << c.text;
    }
}

TEST_F(SettingsFileTest, NumbersReadLikeAtof) {
    // Text without a leading number counts as 0 and is loaded, unlike an empty value, which keeps
    // the field. Hexadecimal floats are accepted: 0x1.8p1 is 1.5 times 2, so 3. Underflow, as in
    // 1e-999, gives a finite 0 and is loaded too.
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"2", 2.0},        {"1.5", 1.5},      {"  -0.35", -0.35}, {"+4.25", 4.25},
        {"1e-3", 0.001},   {"1.5volts", 1.5}, {".5", 0.5},        {"abc", 0.0},
        {"--1", 0.0},      {"0x1.8p1", 3.0},  {"1e-999", 0.0},
        {"0x1p+-1", 1.0},  // "p+-1" is no exponent: atof stops before it
    };
    for (const auto& c : cases) {
        liveSettings.postAmplifier = 99.0;
        load(std::string("[Common]\nPost amplifier=") + c.text + "\n");
        EXPECT_EQ(c.number, liveSettings.postAmplifier.get()) << c.text;
    }
}

TEST_F(SettingsFileTest, MaximumValueIsTruncatedTowardZero) {
    // Toward zero means -3.7 gives -3, where rounding down would give -4. Converting a double
    // outside the range of the integer type is undefined in C++, so 1e12 has to be limited before
    // the conversion.
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"25000.9", 25000},     {"-3.7", -3},        {"32767", 32767}, {"abc", 0},
        {"1e12", INT32_MAX},    {"-1e12", INT32_MIN},  // saturated, not undefined
    };
    for (const auto& c : cases) {
        liveSettings.singleMaximumValue = 99;
        load(std::string("[Singleband Compressor]\nMaximum value=") + c.text + "\n");
        EXPECT_EQ(c.value, liveSettings.singleMaximumValue.get()) << c.text;
    }
}

// The file holds 101 - D; D is kept inside 1 ... 100 so that a hand-edited
// file cannot hand the compressors a zero or negative weight.
TEST_F(SettingsFileTest, DecaySpeedsAreStoredAsTheirComplementAndLimited) {
    // Traced: 76 gives 101 - 76 = 25; 101 gives 0, raised to 1; -20 gives 121, lowered to 100; 250
    // gives -149, raised to 1. "abc" reads as 0, so it gives 101 and ends at 100.
    const struct {
        const char* text;
        double decaySpeed;
    } cases[] = {
        {"76", 25.0}, {"1", 100.0}, {"100", 1.0}, {"50.5", 50.5},
        {"101", 1.0}, {"0", 100.0}, {"-20", 100.0}, {"250", 1.0}, {"abc", 100.0},
    };
    for (const auto& c : cases) {
        liveSettings.singleDecaySpeed = 99.0;
        for (int b = 1; b <= kBandCount; ++b) liveSettings.bandDecaySpeed[b] = 99.0;
        // One text feeds the same value to the single-band key and to all the band keys, so both
        // sections are held to the same complement and limits.
        std::string text = std::string("[Singleband Compressor]\nDecay speed=") + c.text +
                           "\n[Multiband Compressor]\n";
        for (int b = 1; b <= kBandCount; ++b) {
            text += "Decay speed - Band " + std::to_string(b) + "=" + c.text + "\n";
        }
        load(text);
        EXPECT_EQ(c.decaySpeed, liveSettings.singleDecaySpeed.get()) << c.text;
        for (int b = 1; b <= kBandCount; ++b) {
            EXPECT_EQ(c.decaySpeed, liveSettings.bandDecaySpeed[b].get()) << c.text << " band " << b;
        }
        // Keys start at band 1. Slot 0 was skipped by the loop that stored 99, so it must still
        // hold its default of 25.
        EXPECT_EQ(25.0, liveSettings.bandDecaySpeed[0].get());
    }
}

// Protection against hand-edited files: NaN or an infinity would stay in the
// signal path for good, so such a value leaves its field as it was.
TEST_F(SettingsFileTest, NonFiniteValuesLeaveTheirFieldsUnchanged) {
    // The last two are ordinary decimal texts that overflow to infinity, so checking for the words
    // "nan" and "inf" would not be enough.
    for (const char* value : {"nan", "NAN", "-nan", "inf", "-inf", "infinity", "1e999", "-1e999"}) {
        copySettings(ProcessorSettings{}, liveSettings);
        ProcessorSettings expected;
        copySettings(liveSettings, expected);
        // The decay speeds show why the test for finite values must come before the limits: 101 -
        // inf is -inf, which limiting alone would turn into a plausible 1. Maximum value is here
        // because NaN has no integer to convert to.
        load(std::string("[Common]\nPre amplifier=") + value +
             "\n[Singleband Compressor]\nMaximum value=" + value + "\nDecay speed=" + value +
             "\n[Multiband Compressor]\nAttack speed - Band 4=" + value +
             "\nDecay speed - Band 2=" + value + "\n[Stereo]\nExtra phase shift=" + value + "\n");
        expectSameSettings(expected, liveSettings);
    }
}

// Values the gain laws cannot survive are not loaded; their bounds are.
TEST_F(SettingsFileTest, ValuesTheGainLawsCannotSurviveLeaveTheirFields) {
    // The accepted ranges seen here include their ends: band volumes from 1 upward, attack speeds
    // 0 to 1, mono or stereo only -1 to 1. An out-of-range value is dropped, not moved to the
    // nearest bound: a clamped value would change the saved text and fail the cases marked false.
    const struct {
        const char* line;
        bool loaded;
    } cases[] = {
        {"[Multiband Compressor]\nMaximum volume - Band 1=-0.0000000001", false},
        {"[Multiband Compressor]\nMaximum volume - Band 3=0.999", false},
        {"[Multiband Compressor]\nMaximum volume - Band 3=1", true},
        {"[Multiband Compressor]\nMaximum volume - Band 8=1e300", true},
        {"[Multiband Compressor]\nAttack speed - Band 1=1e30", false},
        {"[Multiband Compressor]\nAttack speed - Band 2=1.0000001", false},
        {"[Multiband Compressor]\nAttack speed - Band 2=1", true},
        {"[Multiband Compressor]\nAttack speed - Band 5=-0.000001", false},
        {"[Multiband Compressor]\nAttack speed - Band 5=0", true},
        {"[Singleband Compressor]\nAttack speed=5", false},
        {"[Singleband Compressor]\nAttack speed=0.999999", true},
        {"[Stereo]\nMono or stereo only=1e30", false},
        {"[Stereo]\nMono or stereo only=-1.01", false},
        {"[Stereo]\nMono or stereo only=-1", true},
        {"[Stereo]\nMono or stereo only=1", true},
    };
    // Two records are alike when they save as the same text.
    auto savedText = [this](const ProcessorSettings& s) {
        const std::string other = folder.file("compare.ini");
        // Removed first because a save edits an existing file in place; the text compared should
        // depend on the record alone.
        std::remove(other.c_str());
        saveSettings(s, other.c_str());
        return readTextFile(other);
    };
    const std::string defaults = savedText(ProcessorSettings{});
    for (const auto& c : cases) {
        copySettings(ProcessorSettings{}, liveSettings);
        load(std::string(c.line) + "\n");
        // This works because each accepted value differs from its default within the ten decimals
        // a save keeps, for example 0 against 0.00009 for band 5's attack speed.
        EXPECT_EQ(c.loaded, savedText(liveSettings) != defaults) << c.line;
    }
}

TEST_F(SettingsFileTest, NegativeValueIsWrittenWithItsSignAndReadsBack) {
    liveSettings.extraPhaseShift = -0.35;
    saveSettings(liveSettings, path.c_str());
    // The newline on each side pins the whole line, so neither a longer key name nor extra digits
    // would match.
    EXPECT_NE(std::string::npos, readTextFile(path).find("\nExtra phase shift=-0.35\n"));

    // Reset so that the -0.35 checked next can come from the file and not from the record.
    liveSettings.extraPhaseShift = 0.0;
    loadSettings(liveSettings, path.c_str());
    EXPECT_EQ(-0.35, liveSettings.extraPhaseShift.get());
}

// Values that the window produces: steps of 0.01, whole numbers, the decay
// percentages, and attack speeds of cube-law positions.
void setWindowValues(ProcessorSettings& s) {
    // Two properties matter to the callers. Each value fits in ten decimals, so its text reads
    // back to the same double, and each differs from its default, so a key the load missed would
    // show. Keep both when changing a number.
    s.preAmplifier = 1.37;
    s.postAmplifier = 0.8;
    s.cpuUsage = 0.25;
    s.singleEnabled = 0;
    s.singleDifference = 1;
    s.singleMaximumVolume = 3.5;
    s.singleMaximumValue = 25001;
    s.singleAttackSpeed = 0.000014;
    s.singleDecaySpeed = 37.0;
    s.multiEnabled = 0;
    s.multiDifference = 1;
    s.multiDelayEnabled = 0;
    // Entry 0 is a filler: the loop below starts at band 1 and leaves slot 0 of the record as it
    // was.
    const double attackSpeeds[kBandSlots] = {0,        0.0000125, 0.00003,  0.0000421875, 0.0001,
                                             0.000337, 0.0027,    0.015625, 0.999999};
    for (int b = 1; b <= kBandCount; ++b) {
        // Gives 1070, 2070 and so on up to 8070, a different volume per band, so bands written or
        // read under the wrong number do not cancel out.
        s.bandMaximumVolume[b] = 10.0 * (100 * b + 7);
        s.bandAttackSpeed[b] = attackSpeeds[b];
        s.bandDecaySpeed[b] = 1.0 + 11.0 * b;
    }
    s.stereoEnabled = 0;
    s.stereoDifference = 1;
    s.stereoDelayEnabled = 0;
    s.imagePhaseAmplifier = 0.45;
    s.imageWidthAmplifier = 2.1;
    s.extraPhaseShift = -0.35;
    s.monoOrStereoOnly = -1.0;
}

TEST_F(SettingsFileTest, LoadOfAJustSavedFileChangesNothing) {
    // Slot 0 has no key, so it must come through the load as it was.
    liveSettings.bandMaximumVolume[0] = 123.0;
    liveSettings.bandAttackSpeed[0] = 0.75;
    liveSettings.bandDecaySpeed[0] = 3.0;

    // The defaults: the band attack speeds carry more than ten decimals.
    ProcessorSettings before;
    copySettings(liveSettings, before);
    saveSettings(liveSettings, path.c_str());
    loadSettings(liveSettings, path.c_str());
    // Half of the tenth decimal, the largest error rounding can add. Band 3's attack speed returns
    // as 0.0000533333, about 3.3e-11 off.
    expectSameSettings(before, liveSettings, 0.5e-10);

    // The window's values come back to the bit.
    setWindowValues(liveSettings);
    copySettings(liveSettings, before);
    saveSettings(liveSettings, path.c_str());
    loadSettings(liveSettings, path.c_str());
    expectSameSettings(before, liveSettings);
}

// Hand-edited values far beyond the window's: each save writes what the next
// load reads back, so the value no longer changes with every save.
TEST_F(SettingsFileTest, HugeValuesReadBackAsTheyWereSaved) {
    // The third value has 33 digits, and loading keeps 31 characters, so it arrives about a
    // hundred times smaller. That is why the comparison below starts from the record after a load
    // and not from the numbers typed here.
    load("[Common]\nPre amplifier=1e40\nPost amplifier=-1.7976931348623157e308\n"
         "[Singleband Compressor]\nMaximum volume=123456789012345678901234567890123\n");
    EXPECT_EQ(1e40, liveSettings.preAmplifier.get());
    saveSettings(liveSettings, path.c_str());
    loadSettings(liveSettings, path.c_str());  // the defaults' attack speeds now at ten decimals
    ProcessorSettings first;
    copySettings(liveSettings, first);
    EXPECT_EQ(1e40, first.preAmplifier.get());
    EXPECT_EQ(-1.7976931348623157e308, first.postAmplifier.get());
    for (int round = 0; round < 3; ++round) {
        saveSettings(liveSettings, path.c_str());
        // Back to the defaults before each load, so the huge values have to come through the file
        // every round.
        copySettings(ProcessorSettings{}, liveSettings);
        loadSettings(liveSettings, path.c_str());
        expectSameSettings(first, liveSettings);
    }
    // Exponent form is what keeps the value intact: written out, 1e40 has 41 digits and would be
    // cut on the next load.
    EXPECT_NE(std::string::npos, readTextFile(path).find("Pre amplifier=1e+40\n"));
}

TEST_F(SettingsFileTest, LoadTakesEveryKeyFromTheFile) {
    setWindowValues(liveSettings);
    ProcessorSettings saved;
    copySettings(liveSettings, saved);
    saveSettings(liveSettings, path.c_str());

    // The record now disagrees with the file on every key, so any key the load passes over stays
    // at its default and fails the comparison.
    copySettings(ProcessorSettings{}, liveSettings);
    loadSettings(liveSettings, path.c_str());

    expectSameSettings(saved, liveSettings);
}

TEST_F(SettingsFileTest, ValueTextsAreCutAtThirtyOneCharacters) {
    // The first number has 34 digits. Dropping the last three does not just lose precision, it
    // makes the loaded value a thousand times smaller.
    load("[Common]\nPre amplifier=1234567890123456789012345678901234\n"
         "Post amplifier=0.00000000000000000000000000000000001\n");
    EXPECT_EQ(1234567890123456789012345678901.0, liveSettings.preAmplifier.get());
    EXPECT_EQ(0.0, liveSettings.postAmplifier.get());  // the 1 is the 37th character
}

TEST_F(SettingsFileTest, SectionAndKeyNamesIgnoreCaseAndSurroundingBlanks) {
    load("[ SINGLEBAND compressor ]\n  maximum VALUE = 1200\n[stereo]\nIMAGE WIDTH AMPLIFIER=0.5\n");
    EXPECT_EQ(1200, liveSettings.singleMaximumValue.get());
    EXPECT_EQ(0.5, liveSettings.imageWidthAmplifier.get());

    // The save rewrites those lines in place instead of adding a second key.
    saveSettings(liveSettings, path.c_str());
    const std::string text = readTextFile(path);
    // The section line keeps the user's spelling, while the key line is replaced whole and takes
    // the spelling of the save.
    EXPECT_NE(std::string::npos, text.find("[ SINGLEBAND compressor ]\nMaximum value=1200\n"));
    EXPECT_EQ(std::string::npos, text.find("maximum VALUE"));
    // [stereo] was recognised as the section to update, so no second one was added.
    EXPECT_EQ(std::string::npos, text.find("[Stereo]"));
}

TEST_F(SettingsFileTest, UserSectionsAndCommentsSurviveASave) {
    writeTextFile(path,
                  "; tuned for the morning show\n"
                  "[Common]\n"
                  "Pre amplifier=2\n"
                  "; a little louder\n"
                  "Owner=studio 2\n"
                  "\n"
                  "[My section]\n"
                  "colour=blue\n");
    saveSettings(liveSettings, path.c_str());
    // The file was not loaded, so Pre amplifier goes from 2 to the record's 1. Missing [Common]
    // keys go after the section's last filled line, ahead of the blank line, and missing sections
    // go at the end of the file.
    EXPECT_EQ("; tuned for the morning show\n"
              "[Common]\n"
              "Pre amplifier=1\n"
              "; a little louder\n"
              "Owner=studio 2\n"
              "Post amplifier=1\n"
              "CPU usage=1\n"
              "\n"
              "[My section]\n"
              "colour=blue\n" +
                  std::string(kOtherSections),
              readTextFile(path));
}

TEST_F(SettingsFileTest, SaveIntoAFolderThatCannotBeWrittenDoesNothing) {
    // A plain file where the folder should be: no process can write there.
    const std::string notAFolder = folder.file("not-a-folder");
    writeTextFile(notAFolder, "x");
    const std::string blocked = notAFolder + "/tonalith.ini";
    liveSettings.preAmplifier = 4.0;

    const FileStatus saved = saveSettings(liveSettings, blocked.c_str());
    const FileStatus loaded = loadSettings(liveSettings, blocked.c_str());

    EXPECT_EQ(FileStatus::Outcome::failed, saved.outcome);
    EXPECT_EQ(ENOTDIR, saved.error);
    EXPECT_EQ(FileStatus::Outcome::missing, loaded.outcome);
    EXPECT_EQ("x", readTextFile(notAFolder));
    EXPECT_EQ(4.0, liveSettings.preAmplifier.get());
}

// What a load says of the file, and that only a file read whole changes the
// record: a missing file, a folder or a FIFO in its place leave it as it was.
TEST_F(SettingsFileTest, ALoadTellsWhatBecameOfTheFile) {
    writeTextFile(path, "[Common]\nPre amplifier=2\n");
    const std::string fifo = folder.file("fifo.ini");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const struct {
        std::string path;
        FileStatus::Outcome outcome;
        const char* reason;
        double preAmplifier;
    } cases[] = {
        {path, FileStatus::Outcome::done, "done", 2.0},
        {folder.file("missing.ini"), FileStatus::Outcome::missing, "No such file or directory", 0.5},
        {folder.path().string(), FileStatus::Outcome::notAFile, "not a regular file", 0.5},
        {fifo, FileStatus::Outcome::notAFile, "not a regular file", 0.5},
    };
    for (const auto& c : cases) {
        liveSettings.preAmplifier = 0.5;
        const FileStatus status = loadSettings(liveSettings, c.path.c_str());
        EXPECT_EQ(c.outcome, status.outcome) << c.path;
        EXPECT_EQ(c.reason, describe(status)) << c.path;
        EXPECT_EQ(c.preAmplifier, liveSettings.preAmplifier.get()) << c.path;
    }
}

// As nobody when the tests run as root (tests/support/unprivileged.h).
TEST_F(SettingsFileTest, SaveIntoAReadOnlyFolderDoesNothing) {
    const std::string readOnly = folder.file("read-only");
    ASSERT_EQ(0, ::mkdir(readOnly.c_str(), 0500));
    const std::string blocked = readOnly + "/tonalith.ini";

    test::asUnprivileged(folder.path(), [&] {
        EXPECT_EQ(EACCES, saveSettings(liveSettings, blocked.c_str()).error);
        EXPECT_FALSE(test::fileExists(blocked));
    });
}

// Puts the process's C locale and LOCPATH back as they were.
class LocaleRestorer {
public:
    // A null locale only asks for the current name. The returned text belongs to the C library and
    // a later setlocale may overwrite it, hence the copy into a string.
    LocaleRestorer() : locale_(std::setlocale(LC_ALL, nullptr)) {
        // A flag beside the string keeps an unset LOCPATH apart from one set to an empty text, so
        // the destructor can remove the variable or set it again.
        if (const char* p = std::getenv("LOCPATH")) {
            hadLocPath_ = true;
            locPath_ = p;
        }
    }
    ~LocaleRestorer() {
        // The variable goes back before the locale, since glibc looks in LOCPATH when setlocale
        // has to find a locale by name.
        if (hadLocPath_) {
            ::setenv("LOCPATH", locPath_.c_str(), 1);
        } else {
            ::unsetenv("LOCPATH");
        }
        std::setlocale(LC_ALL, locale_.c_str());
    }
    // A copy would run the restoring a second time, possibly after someone else had changed the
    // locale.
    LocaleRestorer(const LocaleRestorer&) = delete;
    LocaleRestorer& operator=(const LocaleRestorer&) = delete;

private:
    std::string locale_;
    bool hadLocPath_ = false;
    std::string locPath_;
};

// A host may switch the process to a locale whose decimal mark is a comma (a
// Qt program does at start-up); the file must still read and write "1.5".
TEST_F(SettingsFileTest, TextsDoNotDependOnTheProcessLocale) {
    // Declared before the restorer and so destroyed after it: the locale is switched back while
    // the folder it may have been loaded from still exists.
    test::TemporaryFolder locales;
    const LocaleRestorer restorer;
    // On failure setlocale returns null and leaves the current locale as it is, so the fallback
    // can build one and try again.
    const char* commaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (commaLocale == nullptr) {
        // Build the locale from the system's sources into the test's folder.
        const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                    locales.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            ::setenv("LOCPATH", locales.path().c_str(), 1);
            commaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");
        }
    }
    if (commaLocale == nullptr) GTEST_SKIP() << "no locale with a decimal comma available";
    // Without a comma in force the checks below would pass for any implementation and prove
    // nothing.
    ASSERT_STREQ(",", std::localeconv()->decimal_point);

    liveSettings.preAmplifier = 1.5;
    saveSettings(liveSettings, path.c_str());
    EXPECT_NE(std::string::npos, readTextFile(path).find("\nPre amplifier=1.5\n"));

    // A reader that followed the locale would stop at the point and load 2.
    load("[Common]\nPost amplifier=2.75\n");
    EXPECT_EQ(2.75, liveSettings.postAmplifier.get());
}

}  // namespace
}  // namespace aurelune

namespace aurelune {
namespace {

// The delivery stage's section: read by a load (a value outside what the
// stage takes, or not finite, keeps the field), never written by a save,
// which leaves the section as the file has it and the 43 keys as always.
TEST_F(SettingsFileTest, DeliveryKeysAreReadAndNeverWritten) {
    const std::string delivery =
        "[Delivery]\n"
        "Limiter enabled=1\n"
        "Ceiling=-2.5\n"
        "Gain=nan\n"
        "Release=5000\n";
    load(delivery);
    EXPECT_EQ(liveSettings.delivery.limiterEnabled.get(), 1);
    EXPECT_EQ(liveSettings.delivery.ceiling.get(), -2.5);
    EXPECT_EQ(liveSettings.delivery.gain.get(), 0.0);
    EXPECT_EQ(liveSettings.delivery.release.get(), 100.0);

    liveSettings.delivery.ceiling = -6.0;  // a host's change is not the file's
    saveSettings(liveSettings, path.c_str());
    EXPECT_EQ(delivery + defaultsText(), readTextFile(path));

    // Without the section the stage stays off.
    ProcessorSettings fresh;
    writeTextFile(path, defaultsText());
    loadSettings(fresh, path.c_str());
    EXPECT_EQ(fresh.delivery.limiterEnabled.get(), 0);
    EXPECT_EQ(fresh.delivery.gain.get(), 0.0);
}

}  // namespace
}  // namespace aurelune
