// The Linux profile operations: our own INI reader and writer, and where the
// settings file lives.

#include "settings/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/file_replace.h"
#include "platform/linux/ini_document.h"
#include "settings_test_support.h"
#include "tests/support/unprivileged.h"

namespace aurelune {
namespace {

using test::readTextFile;
using test::writeTextFile;

class ProfileTest : public ::testing::Test {
protected:
    std::string read(const char* section, const char* key, const char* defaultText = "") {
        char buffer[profile::kValueCapacity];
        profile::readText(section, key, defaultText, buffer, profile::kValueCapacity, path.c_str());
        return buffer;
    }
    void write(const char* section, const char* key, const char* text) {
        profile::writeText(section, key, text, path.c_str());
    }
    // Names in the folder other than the settings file and the lock file
    // beside it (a temporary file left behind would show here).
    int strayFiles() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().string() != path && entry.path().string() != path + ".lock") ++count;
        }
        return count;
    }

    test::TemporaryFolder folder;
    const std::string path = folder.file("tonalith.ini");
};

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ("fallback", read("Common", "Pre amplifier", "fallback"));
    writeTextFile(path, "[Common]\nPre amplifier=2\n");
    EXPECT_EQ("fallback", read("Stereo", "Pre amplifier", "fallback"));
    EXPECT_EQ("fallback", read("Common", "Post amplifier", "fallback"));
    EXPECT_EQ("", read("Common", "Post amplifier"));
    EXPECT_EQ("2", read("Common", "Pre amplifier", "fallback"));
}

TEST_F(ProfileTest, ReadsValuesTheWayThePrivateProfileFunctionsDo) {
    writeTextFile(path,
                  "Stray=before any section\n"
                  "; Pre amplifier=9\n"
                  "  [ COMMON ]  ; trailing words\n"
                  "  pre AMPLIFIER   =   2.5  \n"
                  "Pre amplifier=3\n"
                  "Quoted=\"  spaced out  \"\n"
                  "Single='x'\n"
                  "Half=\"open\n"
                  "No equals sign\n"
                  "Empty=\n"
                  "#Post amplifier=4\n"
                  "[Stereo]\n"
                  "Enabled=1\n"
                  "[common]\n"
                  "CPU usage=0.5\n");
    EXPECT_EQ("2.5", read("Common", "Pre amplifier"));  // the first key of a name
    EXPECT_EQ("  spaced out  ", read("Common", "Quoted"));
    EXPECT_EQ("x", read("Common", "Single"));
    EXPECT_EQ("\"open", read("Common", "Half"));
    EXPECT_EQ("default", read("Common", "No equals sign", "default"));
    EXPECT_EQ("", read("Common", "Empty", "default"));
    EXPECT_EQ("default", read("Common", "Post amplifier", "default"));  // a comment
    EXPECT_EQ("default", read("Common", "Stray", "default"));
    EXPECT_EQ("default", read("Common", "CPU usage", "default"));  // only the first [Common]
    EXPECT_EQ("1", read("stereo", "enabled"));
}

TEST_F(ProfileTest, ReadsWindowsLineEndsAndAByteOrderMark) {
    writeTextFile(path, "\xEF\xBB\xBF[Common]\r\nPre amplifier=2\r\n\r\n[Stereo]\r\nEnabled=0\r\n");
    EXPECT_EQ("2", read("Common", "Pre amplifier"));
    EXPECT_EQ("0", read("Stereo", "Enabled"));
}

TEST_F(ProfileTest, ReadsAtMostThirtyOneCharacters) {
    writeTextFile(path, "[S]\nk=" + std::string(40, 'a') + "\n");
    EXPECT_EQ(std::string(31, 'a'), read("S", "k"));
    EXPECT_EQ(std::string(31, 'd'), read("S", "missing", std::string(40, 'd').c_str()));

    char tiny[4] = "zzz";
    profile::readText("S", "k", "", tiny, 1, path.c_str());
    EXPECT_STREQ("", tiny);
}

TEST_F(ProfileTest, WriteCreatesTheFileAndMissingFolders) {
    const std::string nested = folder.file("a/b/tonalith.ini");
    profile::writeText("Common", "Pre amplifier", "1", nested.c_str());
    profile::writeText("Common", "Post amplifier", "2", nested.c_str());
    profile::writeText("Stereo", "Enabled", "1", nested.c_str());
    EXPECT_EQ("[Common]\nPre amplifier=1\nPost amplifier=2\n[Stereo]\nEnabled=1\n",
              readTextFile(nested));
}

TEST_F(ProfileTest, WriteKeepsEverythingElseOfTheUsersFile) {
    writeTextFile(path,
                  "; my file\n"
                  "[Common]\n"
                  "pre amplifier = 2\n"
                  "; about the post amplifier\n"
                  "Other=x\n"
                  "\n"
                  "\n"
                  "[Mine]\n"
                  "a=b");  // no line end at the very end
    write("COMMON", "Pre amplifier", "1");
    write("Common", "Post amplifier", "3");
    write("Mine", "c", "d");
    write("Stereo", "Enabled", "0");
    EXPECT_EQ("; my file\n"
              "[Common]\n"
              "Pre amplifier=1\n"
              "; about the post amplifier\n"
              "Other=x\n"
              "Post amplifier=3\n"
              "\n"
              "\n"
              "[Mine]\n"
              "a=b\n"
              "c=d\n"
              "[Stereo]\n"
              "Enabled=0\n",
              readTextFile(path));
}

// The line's own end stays; new lines take the file's first line end, and a
// last line without one gets it before anything is added.
TEST_F(ProfileTest, WriteKeepsEveryKindOfLineEnd) {
    writeTextFile(path, "\xEF\xBB\xBF[Common]\rPre amplifier=2\r\n[Stereo]\nEnabled=1");
    write("Common", "Pre amplifier", "1");
    write("Common", "CPU usage", "1");
    write("Stereo", "Difference", "0");
    EXPECT_EQ("\xEF\xBB\xBF[Common]\rPre amplifier=1\r\nCPU usage=1\r[Stereo]\nEnabled=1\rDifference=0\r",
              readTextFile(path));
}

// A UTF-16 file (Notepad's "Unicode") is read as text and stays UTF-16, in
// its own byte order, when a write changes it.
TEST_F(ProfileTest, UTF16FilesAreReadAndWrittenAsUTF16) {
    auto utf16 = [](const std::string& ascii, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii) {
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        }
        return out;
    };
    for (bool bigEndian : {false, true}) {
        // "\xC3\xA9" is the UTF-8 of U+00E9, 0xE9 0x00 in UTF-16LE.
        std::string file = utf16("[Common]\r\nPre amplifier=2\r\nNote=", bigEndian);
        file += bigEndian ? std::string("\0\xE9", 2) : std::string("\xE9\0", 2);
        file += utf16("\r\n", bigEndian).substr(2);
        writeTextFile(path, file);
        EXPECT_EQ("2", read("Common", "Pre amplifier"));
        EXPECT_EQ("\xC3\xA9", read("Common", "Note"));
        write("Common", "Pre amplifier", "1");
        write("Stereo", "Enabled", "0");
        std::string expected = utf16("[Common]\r\nPre amplifier=1\r\nNote=", bigEndian);
        expected += bigEndian ? std::string("\0\xE9", 2) : std::string("\xE9\0", 2);
        expected += utf16("\r\n[Stereo]\r\nEnabled=0\r\n", bigEndian).substr(2);
        EXPECT_EQ(expected, readTextFile(path)) << (bigEndian ? "big-endian" : "little-endian");
    }
}

// A save writes all its keys from one reading of the file, with the text
// that writing them one by one gives.
TEST_F(ProfileTest, SeveralKeysAtOnceWriteWhatOneByOneWrites) {
    const std::string start = "; mine\r[Common]\rPre amplifier=2\r[Common]\rCPU usage=3\r\n[Stereo]]\nEnabled=1";
    writeTextFile(path, start);
    profile::writeTexts({{"Common", "CPU usage", "1"},
                         {"Stereo", "Enabled", "0"},
                         {"Common", "Pre amplifier", "1"},
                         {"Stereo", "Difference", "1"}},
                        path.c_str());
    const std::string atOnce = readTextFile(path);
    writeTextFile(path, start);
    write("Common", "CPU usage", "1");
    write("Stereo", "Enabled", "0");
    write("Common", "Pre amplifier", "1");
    write("Stereo", "Difference", "1");
    EXPECT_EQ(readTextFile(path), atOnce);
    // Only the first [Common] counts; "[Stereo]]" is section "Stereo]".
    EXPECT_EQ("; mine\r[Common]\rPre amplifier=1\rCPU usage=1\r[Common]\rCPU usage=3\r\n[Stereo]]\n"
              "Enabled=1\r[Stereo]\rEnabled=0\rDifference=1\r",
              atOnce);
}

// What the reader takes for a key line of a section is what the writer changes.
TEST_F(ProfileTest, WriteChangesTheLineThatAReadFinds) {
    writeTextFile(path, "[Common]]\nk=old\n[Common]\n[broken\nk\nk=2\n[Common]\nk=3\n");
    write("Common", "k", "new");
    EXPECT_EQ("[Common]]\nk=old\n[Common]\n[broken\nk=new\nk=2\n[Common]\nk=3\n", readTextFile(path));
    EXPECT_EQ("new", read("Common", "k"));
}

TEST_F(ProfileTest, WriteKeepsWindowsLineEnds) {
    writeTextFile(path, "[Common]\r\nPre amplifier=2\r\n");
    write("Common", "Pre amplifier", "1");
    write("Common", "CPU usage", "1");
    write("Stereo", "Enabled", "1");
    EXPECT_EQ("[Common]\r\nPre amplifier=1\r\nCPU usage=1\r\n[Stereo]\r\nEnabled=1\r\n",
              readTextFile(path));
}

TEST_F(ProfileTest, WriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    writeTextFile(path, "[Common]\nPre amplifier=2\n");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    struct stat before {};
    ASSERT_EQ(0, ::stat(path.c_str(), &before));

    write("Common", "Pre amplifier", "2");  // same text: the file is not touched
    struct stat same {};
    ASSERT_EQ(0, ::stat(path.c_str(), &same));
    EXPECT_EQ(before.st_ino, same.st_ino);

    write("Common", "Pre amplifier", "1");  // a new file renamed over the old one
    struct stat after {};
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(0640u, after.st_mode & 07777u);
    EXPECT_EQ("[Common]\nPre amplifier=1\n", readTextFile(path));
    EXPECT_EQ(0, strayFiles());
}

// A writer killed at any moment leaves the old text or the new one, whole.
TEST_F(ProfileTest, WriterKilledMidWayLeavesACompleteFile) {
    auto textWith = [](const std::string& value) {
        std::string text = "[Big]\n";
        for (int i = 0; i < 3000; ++i) {
            text += "Key " + std::to_string(i) + "=" + (i == 1500 ? value : "filler filler") + "\n";
        }
        return text;
    };
    const std::string texts[] = {textWith("a"), textWith("b"), textWith("c")};
    writeTextFile(path, texts[0]);

    for (int round = 0; round < 20; ++round) {
        const pid_t writer = ::fork();
        ASSERT_NE(-1, writer);
        if (writer == 0) {
            for (int i = 0;; ++i) profile::writeText("Big", "Key 1500", i % 2 ? "b" : "c", path.c_str());
        }
        ::usleep(static_cast<useconds_t>(1000 + 1500 * round));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);

        const std::string text = readTextFile(path);
        EXPECT_TRUE(text == texts[0] || text == texts[1] || text == texts[2])
            << "round " << round << ": " << text.size() << " characters";
    }
}

TEST_F(ProfileTest, WriteThroughASymbolicLinkChangesItsTarget) {
    const std::string target = folder.file("real.ini");
    writeTextFile(target, "[Common]\nPre amplifier=2\n");
    ASSERT_EQ(0, ::symlink(target.c_str(), path.c_str()));
    write("Common", "Pre amplifier", "1");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ("[Common]\nPre amplifier=1\n", readTextFile(target));
}

TEST_F(ProfileTest, WriteThatCannotBeDoneDoesNothing) {
    // A folder where the file should be: neither readable as text nor replaceable.
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
    write("Common", "Pre amplifier", "1");
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ("d", read("Common", "Pre amplifier", "d"));

    // A plain file where a folder should be.
    const std::string underFile = folder.file("not-a-folder/tonalith.ini");
    writeTextFile(folder.file("not-a-folder"), "x");
    profile::writeText("Common", "Pre amplifier", "1", underFile.c_str());
    EXPECT_EQ("x", readTextFile(folder.file("not-a-folder")));
}

// A FIFO, a device or a folder in the file's place reads like a missing file
// at once (a FIFO without a writer must not block the load) and is never
// written through, directly or behind a symbolic link.
TEST_F(ProfileTest, OnlyAPlainFileIsReadOrWritten) {
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
    const std::string link = folder.file("link.ini");
    ASSERT_EQ(0, ::symlink(path.c_str(), link.c_str()));
    const std::string device = "/dev/null";
    const std::string folderPath = folder.file("a-folder");
    ASSERT_EQ(0, ::mkdir(folderPath.c_str(), 0700));

    // In a child, so that a load that blocks fails the test instead of hanging it.
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        ::alarm(10);
        for (const std::string& where : {path, link, device, folderPath}) {
            char buffer[profile::kValueCapacity];
            profile::readText("Common", "Pre amplifier", "d", buffer, profile::kValueCapacity, where.c_str());
            if (std::string(buffer) != "d") ::_exit(1);
            profile::writeText("Common", "Pre amplifier", "1", where.c_str());
            profile::writeTexts({{"Common", "Pre amplifier", "1"}, {"Stereo", "Enabled", "0"}}, where.c_str());
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    struct stat info {};
    ASSERT_EQ(0, ::lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_directory(folderPath));
    EXPECT_TRUE(std::filesystem::is_empty(folderPath));
    EXPECT_EQ(2, strayFiles());  // the link and the folder, no temporary file
}

// Writers of ours in several processes, each setting keys of its own in
// rounds of one locked read-modify-replace: none loses another's values.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
    writeTextFile(path, "[Common]\nPre amplifier=1\n");
    constexpr int kWriters = 4;
    constexpr int kRounds = 60;
    pid_t writers[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        writers[w] = ::fork();
        ASSERT_NE(-1, writers[w]);
        if (writers[w] == 0) {
            for (int round = 0; round < kRounds; ++round) {
                const std::string section = "Writer " + std::to_string(w);
                profile::writeTexts({{section, "Round", std::to_string(round)},
                                     {section, "Key " + std::to_string(round), "x"}},
                                    path.c_str());
            }
            ::_exit(0);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(writer, ::waitpid(writer, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ("1", read("Common", "Pre amplifier"));
    for (int w = 0; w < kWriters; ++w) {
        const std::string section = "Writer " + std::to_string(w);
        EXPECT_EQ(std::to_string(kRounds - 1), read(section.c_str(), "Round")) << section;
        for (int round = 0; round < kRounds; ++round) {
            const std::string key = "Key " + std::to_string(round);
            EXPECT_EQ("x", read(section.c_str(), key.c_str())) << section << ", " << key;
        }
    }
    EXPECT_EQ(0, strayFiles());
}

// An editor (which takes no lock of ours) saves the file while a save of ours
// is being built: ours starts again from the editor's text, so the edit stays.
TEST_F(ProfileTest, AnEditorsWriteDuringASaveIsKept) {
    writeTextFile(path, "[Common]\nPre amplifier=1\n");
    int edits = 0;
    const files::UpdateResult written = files::updateFile(path.c_str(), [&](const std::string& contents) {
        if (edits++ == 0) {
            // The editor's whole-file write, in place, between our read and our rename.
            writeTextFile(path, contents + "[Mine]\nNote=kept\n");
        }
        return ini::withValue(contents, "Common", "Pre amplifier", "2");
    });
    EXPECT_EQ(files::UpdateResult::written, written);
    EXPECT_EQ(2, edits);
    EXPECT_EQ("[Common]\nPre amplifier=2\n[Mine]\nNote=kept\n", readTextFile(path));
    EXPECT_EQ(0, strayFiles());

    // A file that keeps changing under every attempt is left to its writer.
    std::string endless = "[Common]\nPre amplifier=1\n";
    int error = 0;
    EXPECT_EQ(files::UpdateResult::failed, files::updateFile(path.c_str(), [&](const std::string& contents) {
        endless += ";\n";
        writeTextFile(path, endless);
        return contents + "x=1\n";
    }, &error));
    EXPECT_EQ(EAGAIN, error);
    EXPECT_EQ(endless, readTextFile(path));
    EXPECT_EQ(0, strayFiles());
}

// As nobody when the tests run as root (tests/support/unprivileged.h).
TEST_F(ProfileTest, FilesThisProcessMayNotTouchAreLeftAlone) {
    writeTextFile(path, "[Common]\nPre amplifier=2\n");

    test::asUnprivileged(folder.path(), [&] {
        ASSERT_EQ(0, ::chmod(path.c_str(), 0444));  // read-only file
        write("Common", "Pre amplifier", "1");
        EXPECT_EQ("[Common]\nPre amplifier=2\n", readTextFile(path));

        ASSERT_EQ(0, ::chmod(path.c_str(), 0200));  // writable but unreadable: keep its contents
        write("Common", "Pre amplifier", "1");
        ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
        EXPECT_EQ("[Common]\nPre amplifier=2\n", readTextFile(path));
    });
}

TEST_F(ProfileTest, NamesAndTextsThatWouldReadBackDifferentlyAreNotWritten) {
    write("Common", "Key", "two\nlines");
    write("Com]mon", "Key", "1");
    write("Common", "a=b", "1");
    write("Common", ";comment", "1");
    write("Common", "[x", "1");
    write(nullptr, "Key", "1");
    write("Common", nullptr, "1");
    write("Common", "Key", nullptr);
    write(nullptr, nullptr, nullptr);  // the flush: nothing cached, nothing to do
    EXPECT_FALSE(test::fileExists(path));
}

// Sets or unsets an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(SettingsPath, FollowsTheEnvironmentAtEveryCall) {
    {
        const ScopedEnvironment config("XDG_CONFIG_HOME", "/srv/radio/config");
        EXPECT_STREQ("/srv/radio/config/tonalith.ini", profile::settingsPath());
    }
    {
        const ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
        const ScopedEnvironment home("HOME", "/home/presenter");
        EXPECT_STREQ("/home/presenter/.config/tonalith.ini", profile::settingsPath());
    }
    {
        // XDG: a relative XDG_CONFIG_HOME is ignored, and so is an empty one.
        const ScopedEnvironment home("HOME", "/home/presenter");
        const ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_STREQ("/home/presenter/.config/tonalith.ini", profile::settingsPath());
        const ScopedEnvironment empty("XDG_CONFIG_HOME", "");
        EXPECT_STREQ("/home/presenter/.config/tonalith.ini", profile::settingsPath());
    }
}

}  // namespace
}  // namespace aurelune
