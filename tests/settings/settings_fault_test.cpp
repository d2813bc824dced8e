// A settings load and save with the system failing under them: every open,
// read and write the settings layer makes of the file is made to fail in
// turn, once with EINTR (a signal came in) and once with real errors. A load
// either takes the whole file or leaves the record exactly as it was, never
// a mix; a save either writes the whole file or leaves the old one, and says
// which. The calls are interposed at link time (-Wl,--wrap=open and so on,
// see CMakeLists.txt): only the calls on the armed file are counted and
// failed, everything else passes straight through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/module_entries.h"
#include "host/process_state.h"
#include "engine/chain.h"
#include "settings/file_status.h"
#include "settings/processor_settings.h"
#include "settings/settings_file.h"
#include "settings_test_support.h"

namespace {

enum class Call { open, read, write };

// The injected fault: the `position`-th call of kind `call` on the armed
// file fails with `error`. Position 0 fails nothing and only counts.
struct Injection {
    std::string pathPrefix;  // calls on paths that start with it (the file, its lock, its temporary)
    Call call = Call::open;
    int position = 0;
    int error = 0;
    int seen[3] = {0, 0, 0};
    bool injected = false;
    std::set<int> descriptors;  // opened from an armed path
};

Injection injection;
bool armed = false;

// Counts the call; true when this one is to fail.
bool failsNow(Call call) {
    const int n = ++injection.seen[static_cast<int>(call)];
    if (call != injection.call || n != injection.position) return false;
    injection.injected = true;
    return true;
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int fd, void* buffer, size_t size);
ssize_t __real_write(int fd, const void* buffer, size_t size);

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned));
        va_end(arguments);
    }
    const bool watched =
        armed && std::strncmp(path, injection.pathPrefix.c_str(), injection.pathPrefix.size()) == 0;
    if (watched && failsNow(Call::open)) {
        errno = injection.error;
        return -1;
    }
    const int fd = __real_open(path, flags, mode);
    if (armed && fd >= 0) {
        // A descriptor number comes back for another file once closed.
        if (watched) {
            injection.descriptors.insert(fd);
        } else {
            injection.descriptors.erase(fd);
        }
    }
    return fd;
}

ssize_t __wrap_read(int fd, void* buffer, size_t size) {
    if (armed && injection.descriptors.count(fd) != 0 && failsNow(Call::read)) {
        errno = injection.error;
        return -1;
    }
    return __real_read(fd, buffer, size);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t size) {
    if (armed && injection.descriptors.count(fd) != 0 && failsNow(Call::write)) {
        errno = injection.error;
        return -1;
    }
    return __real_write(fd, buffer, size);
}
}

namespace aurelune {
namespace {

using test::expectSameSettings;
using test::readTextFile;
using test::writeTextFile;

// Arms the injection for one operation and disarms it afterwards.
class Armed {
public:
    Armed(const std::string& pathPrefix, Call call, int position, int error) {
        injection = Injection{};
        injection.pathPrefix = pathPrefix;
        injection.call = call;
        injection.position = position;
        injection.error = error;
        armed = true;
    }
    ~Armed() { armed = false; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// A settings file that changes every key from the defaults, made longer than
// one read of the layer (4096 bytes) by a comment, so a load has several
// reads and a fault can fall between them.
std::string changedSettingsText() {
    ProcessorSettings s;
    s.preAmplifier = 1.5;
    s.postAmplifier = 1.25;
    s.cpuUsage = 0.5;
    s.singleEnabled = 0;
    s.singleDifference = 1;
    s.singleMaximumVolume = 3.0;
    s.singleMaximumValue = 20000;
    s.singleAttackSpeed = 0.00002;
    s.singleDecaySpeed = 40.0;
    s.multiEnabled = 0;
    s.multiDifference = 1;
    s.multiDelayEnabled = 0;
    for (int b = 1; b < kBandSlots; ++b) {
        s.bandMaximumVolume[b] = 1000.0 + 100.0 * b;
        s.bandAttackSpeed[b] = 0.00001 * b;
        s.bandDecaySpeed[b] = 10.0 + b;
    }
    s.stereoEnabled = 0;
    s.stereoDelayEnabled = 0;
    s.stereoDifference = 1;
    s.imagePhaseAmplifier = 0.5;
    s.imageWidthAmplifier = 1.5;
    s.extraPhaseShift = -0.25;
    s.monoOrStereoOnly = 0.5;
    test::TemporaryFolder scratch;
    const std::string file = scratch.file("changed.ini");
    EXPECT_EQ(FileStatus::Outcome::done, saveSettings(s, file.c_str()).outcome);
    return "; " + std::string(10000, '-') + "\n" + readTextFile(file);
}

// A record unlike both the defaults and the file: what a failed load keeps.
void setPrevious(ProcessorSettings& s) {
    s.preAmplifier = 0.75;
    s.singleMaximumValue = 12345;
    s.bandMaximumVolume[3] = 2222.0;
    s.stereoDifference = 1;
}

struct CallCounts {
    int opens;
    int reads;
    int writes;
};

class SettingsFaultTest : public ::testing::Test {
protected:
    SettingsFaultTest() { writeTextFile(path, changedSettingsText()); }

    // The calls one operation makes on the file, with nothing failed.
    template <typename Operation>
    CallCounts count(Operation&& operation) {
        const Armed counting(path, Call::open, 0, 0);
        operation();
        return {injection.seen[0], injection.seen[1], injection.seen[2]};
    }

    test::TemporaryFolder folder;
    const std::string path = folder.file("tonalith.ini");
    ProcessorSettings previous;  // what a failed load keeps
    ProcessorSettings full;      // what a load without faults gives

    void SetUp() override {
        setPrevious(previous);
        setPrevious(full);
        ASSERT_EQ(FileStatus::Outcome::done, loadSettings(full, path.c_str()).outcome);
    }
};

const char* name(Call call) {
    switch (call) {
        case Call::open:
            return "open";
        case Call::read:
            return "read";
        case Call::write:
            return "write";
    }
    return "?";
}

TEST_F(SettingsFaultTest, ALoadIsTheWholeFileOrNothingAtEveryCall) {
    const CallCounts calls = count([&] {
        ProcessorSettings s;
        loadSettings(s, path.c_str());
    });
    // One reading: a single open, then reads to the end (several for this file).
    EXPECT_EQ(1, calls.opens);
    EXPECT_GE(calls.reads, 3);

    struct Fault {
        Call call;
        int count;
        std::vector<int> errors;
    };
    const Fault faults[] = {
        {Call::open, calls.opens, {EIO, EMFILE, ENOMEM, EACCES}},
        {Call::read, calls.reads, {EIO, ENOMEM}},
    };
    for (const Fault& fault : faults) {
        for (int position = 1; position <= fault.count; ++position) {
            const std::string where = std::string(name(fault.call)) + " " + std::to_string(position);
            {
                // Interrupted: tried again, and the load is the full one.
                ProcessorSettings s;
                setPrevious(s);
                FileStatus status;
                {
                    const Armed fail(path, fault.call, position, EINTR);
                    status = loadSettings(s, path.c_str());
                    EXPECT_TRUE(injection.injected) << where;
                }
                EXPECT_EQ(FileStatus::Outcome::done, status.outcome) << where;
                expectSameSettings(full, s);
            }
            for (int error : fault.errors) {
                // Refused: the record is exactly what it was, and the status says why.
                ProcessorSettings s;
                setPrevious(s);
                FileStatus status;
                {
                    const Armed fail(path, fault.call, position, error);
                    status = loadSettings(s, path.c_str());
                    EXPECT_TRUE(injection.injected) << where;
                }
                EXPECT_EQ(FileStatus::Outcome::failed, status.outcome) << where << ", " << error;
                EXPECT_EQ(error, status.error) << where;
                EXPECT_EQ(std::strerror(error), describe(status)) << where;
                expectSameSettings(previous, s);
            }
        }
    }
}

TEST_F(SettingsFaultTest, ASaveWritesTheWholeFileOrKeepsTheOldOneAndSaysSo) {
    const std::string before = readTextFile(path);
    const ProcessorSettings& record = previous;
    test::TemporaryFolder reference;
    const std::string expectedFile = reference.file("expected.ini");
    writeTextFile(expectedFile, before);
    ASSERT_EQ(FileStatus::Outcome::done, saveSettings(record, expectedFile.c_str()).outcome);
    const std::string after = readTextFile(expectedFile);
    ASSERT_NE(before, after);

    const CallCounts calls = count([&] {
        saveSettings(record, path.c_str());
        writeTextFile(path, before);
    });
    // The file read under the lock (twice: for the lock, then to edit), the
    // lock file, the temporary; the new text written.
    EXPECT_GE(calls.opens, 3);
    EXPECT_GE(calls.reads, 2);
    EXPECT_GE(calls.writes, 1);

    const struct {
        Call call;
        int count;
        int error;
    } faults[] = {
        {Call::open, calls.opens, EMFILE},
        {Call::open, calls.opens, EACCES},
        {Call::read, calls.reads, EIO},
        {Call::write, calls.writes, ENOSPC},
        {Call::write, calls.writes, EIO},
    };
    for (const auto& fault : faults) {
        for (int position = 1; position <= fault.count; ++position) {
            const std::string where = std::string(name(fault.call)) + " " + std::to_string(position);
            for (int error : {EINTR, fault.error}) {
                writeTextFile(path, before);
                FileStatus status;
                {
                    const Armed fail(path, fault.call, position, error);
                    status = saveSettings(record, path.c_str());
                    EXPECT_TRUE(injection.injected) << where;
                }
                if (error == EINTR) {
                    EXPECT_EQ(FileStatus::Outcome::done, status.outcome) << where;
                    EXPECT_EQ(after, readTextFile(path)) << where;
                } else {
                    EXPECT_EQ(FileStatus::Outcome::failed, status.outcome) << where << ", " << error;
                    EXPECT_EQ(error, status.error) << where;
                    EXPECT_EQ(before, readTextFile(path)) << where;
                }
                // No temporary file is left beside it either way.
                int files = 0;
                for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
                    if (entry.path().filename() != "tonalith.ini" &&
                        entry.path().filename() != "tonalith.ini.lock") {
                        ADD_FAILURE() << where << ": " << entry.path();
                    }
                    ++files;
                }
                EXPECT_LE(files, 2) << where;
            }
        }
    }
}

// The plug-in's init: a file it cannot read leaves the settings it runs on
// as they were (the previous init's), and the report says why; an
// interrupted read is the full load.
TEST_F(SettingsFaultTest, AnInitThatCannotReadTheFileKeepsThePreviousSettings) {
    test::TemporaryFolder config;
    const std::string file = config.file("tonalith.ini");
    writeTextFile(file, changedSettingsText());
    ASSERT_EQ(0, ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1));
    restartPlayerForTesting();

    const ProcessorSettings defaults;
    ProcessorSettings before;

    const struct {
        Call call;
        int error;
        bool loads;
    } cases[] = {
        {Call::open, EINTR, true}, {Call::read, EINTR, true},
        {Call::open, EMFILE, false}, {Call::read, EIO, false},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(name(c.call)) + ", " + std::to_string(c.error);
        // The first init of the library, then one after the file was edited.
        for (bool first : {true, false}) {
            restartPlayerForTesting();
            if (!first) {
                playerChain().settings().preAmplifier = 0.75;  // as a previous init left it
            }
            copySettings(playerChain().settings(), before);
            {
                const Armed fail(file, c.call, 1, c.error);
                initWithoutWindow(&pluginModules[1]);
                EXPECT_TRUE(injection.injected) << where;
            }
            const SettingsFileReport& report = settingsFileReport();
            EXPECT_EQ(file, report.path);
            if (c.loads) {
                EXPECT_EQ(FileStatus::Outcome::done, report.load.outcome) << where;
                expectSameSettings(full, playerChain().settings());
            } else {
                EXPECT_EQ(FileStatus::Outcome::failed, report.load.outcome) << where;
                EXPECT_EQ(c.error, report.load.error) << where;
                expectSameSettings(first ? defaults : before, playerChain().settings());
            }
            quitWithoutWindow(&pluginModules[1]);
        }
    }
    ::unsetenv("XDG_CONFIG_HOME");
    restartPlayerForTesting();
}

}  // namespace
}  // namespace aurelune
