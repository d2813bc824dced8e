// One file, one reading: each file of the table, read through the settings
// file's profile layer (a value on its own, and from a reading of the whole
// file as a load makes it), gives the value that the Win32 private-profile
// functions give for it. The expected values were taken from
// GetPrivateProfileStringA under Wine; this test runs natively (our own INI
// reader) and under Wine (the real functions), so both must agree with them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "settings/profile.h"

namespace aurelune {
namespace {

constexpr const char* kAbsent = "<absent>";

struct FileCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    const char* value;  // kAbsent: the default comes back
};

const FileCase kCases[] = {
    // Section lines.
    {"a [ line without ] is no section", "[broken\nk=1\n[Common]\nk=2\n", "broken", "k", kAbsent},
    {"... but a key line of the section before", "[Common]\n[broken\nk=1\n", "Common", "k", "1"},
    {"... with no value", "[Common]\n[broken\nk=1\n", "Common", "[broken", kAbsent},
    {"a name ends at the last ]", "[Common]]\nk=1\n", "Common", "k", kAbsent},
    {"... which keeps the first", "[Common]]\nk=1\n", "Common]", "k", "1"},
    {"... even inside", "[Co]mmon]\nk=1\n", "Co]mmon", "k", "1"},
    {"... not before it", "[Co]mmon]\nk=1\n", "Co", "k", kAbsent},
    {"blanks before the last ]", "[Common] ]\nk=1\n", "Common]", "k", "1"},
    {"text after the ]", "[Common] ; words\nk=1\n", "Common", "k", "1"},
    {"blanks inside the brackets", "[ Common ]\nk=1\n", "Common", "k", "1"},
    {"an indented section line", " \t[Common]\t\nk=1\n", "Common", "k", "1"},
    {"names match without regard to case", "[cOMMON]\nK=1\n", "Common", "k", "1"},
    {"only the first section of a name", "[Common]\na=1\n[Common]\nk=2\n", "Common", "k", kAbsent},
    {"a key before any section", "k=1\n[Common]\nj=2\n", "Common", "k", kAbsent},
    // Line ends.
    {"CR LF", "[Common]\r\nk=1\r\n", "Common", "k", "1"},
    {"CR alone", "[Common]\rk=1\r[S]\rj=2\r", "Common", "k", "1"},
    {"CR alone, second section", "[Common]\rk=1\r[S]\rj=2\r", "S", "j", "2"},
    {"LF CR", "[Common]\n\rk=1\n\r", "Common", "k", "1"},
    {"a CR inside a key line ends it", "[Common]\nk\r=1\n", "Common", "k", kAbsent},
    {"no end on the last line", "[Common]\nk=1", "Common", "k", "1"},
    // Byte order mark.
    {"UTF-8 byte order mark", "\xEF\xBB\xBF[Common]\nk=1\n", "Common", "k", "1"},
    {"... before a key line", "\xEF\xBB\xBFk=1\n[Common]\nk=2\n", "Common", "k", "2"},
    {"... then CR LF", "\xEF\xBB\xBF\r\n[Common]\r\nk=1", "Common", "k", "1"},
    {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[Common]\nk=1\n", "Common", "k", kAbsent},
    {"a byte order mark later on", "[A]\n\xEF\xBB\xBF[Common]\nk=1\n", "Common", "k", kAbsent},
    {"part of a byte order mark", "\xEF\xBB[Common]\nk=1\n", "Common", "k", kAbsent},
    // UTF-16 with its byte order mark.
    {"UTF-16 little-endian", std::string("\xFF\xFE[\0C\0]\0\n\0k\0=\0" "1\0\n\0", 18), "C", "k", "1"},
    {"UTF-16 big-endian", std::string("\xFE\xFF\0[\0C\0]\0\n\0k\0=\0" "1\0\n", 18), "C", "k", "1"},
    {"UTF-16 with an odd last byte", std::string("\xFF\xFE[\0C\0]\0\r\0\n\0k\0=\0" "1\0Z", 19), "C", "k", "1Z"},
    // Keys and values.
    {"only the first key of a name", "[Common]\nk=1\nk=2\n", "Common", "k", "1"},
    {"a first key without =", "[Common]\nk\nk=2\n", "Common", "k", kAbsent},
    {"an empty value", "[Common]\nk=\n", "Common", "k", ""},
    {"a value of blanks", "[Common]\nk=   \n", "Common", "k", ""},
    {"a ; line is a key line", "[Common]\n;k=1\nk=2\n", "Common", "k", "2"},
    {"... found by its own name", "[Common]\n;k=1\n", "Common", ";k", "1"},
    {"... as is a # line", "[Common]\n#k=1\n", "Common", "#k", "1"},
    {"blanks around name and value", "[Common]\n  k  =  1  \n", "Common", "k", "1"},
    {"tabs, vertical tab, form feed", "[Common]\n\tk\v=\f1\t\n", "Common", "k", "1"},
    {"Ctrl-Z counts as a blank", "[Common\x1A]\n\x1Ak\x1A=\x1A" "1\x1A\n", "Common", "k", "1"},
    {"a no-break space does not", "[Common]\nk=1\xA0\n", "Common", "k", "1\xA0"},
    {"= inside the value", "[Common]\nk=1=2\n", "Common", "k", "1=2"},
    {"double quotes go", "[Common]\nk=\"1 \"\n", "Common", "k", "1 "},
    {"... after the blanks", "[Common]\nk= \" 1 \" \n", "Common", "k", " 1 "},
    {"single quotes go", "[Common]\nk='1'\n", "Common", "k", "1"},
    {"an empty quoted value", "[Common]\nk=\"\"\n", "Common", "k", ""},
    {"mixed quotes stay", "[Common]\nk='1\"\n", "Common", "k", "'1\""},
    {"a lone quote stays", "[Common]\nk=\"\n", "Common", "k", "\""},
    {"31 characters at most", "[Common]\nk=12345678901234567890123456789012345\n", "Common", "k",
     "1234567890123456789012345678901"},
    {"a very long line before", std::string(70000, 'x') + "\n[Common]\nk=1\n", "Common", "k", "1"},
    // The cases a settings file of ours meets.
    {"a settings file", "[Common]\r\nPre amplifier=2\r\n[Multiband Compressor]\r\nDelay enabled=0\r\n",
     "Multiband Compressor", "Delay enabled", "0"},
    {"blanks around names looked up", "[Common]\nk=1\n", " Common ", " k ", "1"},
};

class ProfileAgreement : public ::testing::TestWithParam<FileCase> {};

TEST_P(ProfileAgreement, ReadsWhatTheWindowsFunctionsRead) {
    const FileCase& c = GetParam();
    // A file of its own per case and run: the Windows functions keep a cached
    // copy of a file they have read, and a rewrite within the same clock tick
    // could go unnoticed; and CTest runs the cases side by side.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("aurelune-agreement-" + std::to_string(std::random_device{}()) + "-" +
         std::to_string(std::hash<std::string>{}(c.name)) + ".ini");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << c.text;
    }
    // One value read on its own, and through a reading of the whole file as
    // a settings load takes it.
    char buffer[profile::kValueCapacity];
    profile::readText(c.section, c.key, kAbsent, buffer, profile::kValueCapacity,
                      path.string().c_str());
    char fromReading[profile::kValueCapacity];
    const profile::Snapshot reading(path.string().c_str());
    EXPECT_EQ(FileStatus::Outcome::done, reading.status().outcome) << c.name;
    reading.readText(c.section, c.key, kAbsent, fromReading, profile::kValueCapacity);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    EXPECT_EQ(std::string(c.value), std::string(buffer)) << c.name;
    EXPECT_EQ(std::string(c.value), std::string(fromReading)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileAgreement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase>& caseInfo) {
                             return "case" + std::to_string(caseInfo.index);
                         });

}  // namespace
}  // namespace aurelune
