// `aurelune play`, run as a user runs it: what it writes with --output
// against what `process` writes for the same file, the ends of playback (the
// end of the file, Ctrl+C, SIGTERM), and the machines it cannot play on (no
// display for the window, no audio device). Each run is bounded in time, so
// a hang fails the test instead of stalling it.

#include <fcntl.h>
#include <poll.h>
#include <portaudio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/cli/support/audio_files.h"
#include "tests/cli/support/scratch_folder.h"

namespace aurelune::cli::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- Running aurelune ------------------------------------------------------------

struct Invocation {
    Invocation(std::vector<std::string> arguments_,
               std::map<std::string, std::string> environment_ = {})
        : arguments(std::move(arguments_)), environment(std::move(environment_)) {}

    std::vector<std::string> arguments;
    // Set (or, with an empty value, removed) on top of this process's
    // environment, which carries the display the test runs with.
    std::map<std::string, std::string> environment;
    // Sent once `ready` holds and the delay has passed, if set.
    int signalNumber = 0;
    std::function<bool()> ready;
    std::chrono::milliseconds signalDelay{0};
    std::chrono::seconds limit{90};
};

struct Outcome {
    int exitStatus = -1;  // -1: killed by a signal
    int signal = 0;
    bool timedOut = false;
    std::string err;
};

class PlayTest : public ::testing::Test {
protected:
    PlayTest() {
        for (const char* name : {"home", "config", "tmp"}) mkdir((scratch_ / name).c_str(), 0755);
    }

    std::string at(const std::string& name) const { return scratch_ / name; }

    Outcome run(const Invocation& request) const {
        int errPipe[2];
        if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            if (chdir(scratch_.path().c_str()) != 0) _exit(126);
            setenv("HOME", at("home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", at("config").c_str(), 1);
            setenv("TMPDIR", at("tmp").c_str(), 1);
            for (const auto& [name, value] : request.environment) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, STDIN_FILENO);
            dup2(nothing, STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(AURELUNE_CLI_PATH)};
            for (const std::string& argument : request.arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(AURELUNE_CLI_PATH, argv.data());
            _exit(127);
        }
        close(errPipe[1]);

        Outcome outcome;
        const auto start = std::chrono::steady_clock::now();
        bool signalSent = request.signalNumber == 0;
        bool open = true;
        int status = 0;
        for (;;) {
            if (open) {
                pollfd stream{errPipe[0], POLLIN, 0};
                if (poll(&stream, 1, 20) > 0) {
                    char buffer[4096];
                    const ssize_t got = read(errPipe[0], buffer, sizeof buffer);
                    if (got > 0)
                        outcome.err.append(buffer, static_cast<std::size_t>(got));
                    else
                        open = false;
                }
            } else {
                std::this_thread::sleep_for(20ms);
            }
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (!signalSent && elapsed >= request.signalDelay &&
                (!request.ready || request.ready())) {
                kill(pid, request.signalNumber);
                signalSent = true;
            }
            if (elapsed > request.limit) {
                outcome.timedOut = true;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
        }
        for (char buffer[4096];;) {
            const ssize_t got = read(errPipe[0], buffer, sizeof buffer);
            if (got <= 0) break;
            outcome.err.append(buffer, static_cast<std::size_t>(got));
        }
        close(errPipe[0]);
        // Qt's offscreen platform says this of every window it shows.
        const std::string offscreenNote = "This plugin does not support raise()\n";
        for (std::size_t at; (at = outcome.err.find(offscreenNote)) != std::string::npos;)
            outcome.err.erase(at, offscreenNote.size());
        if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
        return outcome;
    }

    // A file of `seconds` of the shared test signal.
    std::string song(const std::string& name, double seconds, int channels = 2) const {
        const auto frames = static_cast<long long>(seconds * 44100);
        writeWav(at(name), makeTestSignal(frames, channels, 44100));
        return name;
    }

    // What `process` writes for the same file, module and block size, from
    // the same (absent) settings file, in a settings folder of its own: with
    // the delay kept, as a player plays it.
    Audio processed(const std::string& input, const std::string& block = "576") const {
        const std::string config = at("process-config");
        fs::create_directories(config);
        const Outcome outcome =
            run({{"process", "--keep-delay", "-y", "--module", "0", "--block", block, input,
                  "reference.wav"},
                 {{"XDG_CONFIG_HOME", config}}});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        return readAudio(at("reference.wav"));
    }

    // Whether a run writing `output` is playing: its temporary file (which
    // appears only at commit under the real name) holds a few blocks, so the
    // playback thread runs and Ctrl+C reaches the player, not the default.
    bool isPlaying(const std::string& output) const {
        for (const auto& entry : fs::directory_iterator(scratch_.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("." + output, 0) == 0 && entry.is_regular_file() &&
                entry.file_size() > 64 * 1024)
                return true;
        }
        return false;
    }

    // Every name in the scratch folder's top level.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchFolder scratch_;
};

void expectSameSamples(const Audio& actual, const Audio& expected) {
    ASSERT_EQ(actual.channels, expected.channels);
    ASSERT_EQ(actual.sampleRate, expected.sampleRate);
    ASSERT_EQ(actual.samples.size(), expected.samples.size());
    for (std::size_t i = 0; i < actual.samples.size(); ++i) {
        if (actual.samples[i] != expected.samples[i]) {
            FAIL() << "first difference at value " << i << ": " << actual.samples[i] << " vs "
                   << expected.samples[i];
        }
    }
}

// One line on standard error, "aurelune: ...", naming the reason.
void expectOneLineFailure(const Outcome& outcome, int status, const std::string& reason) {
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitStatus, status) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("aurelune: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
}

// ---- What play writes ----------------------------------------------------------------

TEST_F(PlayTest, WritesExactlyWhatProcessWrites) {
    struct Case {
        const char* name;
        double seconds;
        int channels;
        const char* block;
        bool fast;
    };
    const Case cases[] = {
        {"stereo, 576-frame blocks, fast", 3.0, 2, "576", true},
        {"mono, 1000-frame blocks, fast", 2.0, 1, "1000", true},
        {"stereo, in real time", 1.0, 2, "576", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at("config"));
        fs::create_directories(at("config"));
        fs::remove_all(at("process-config"));
        const std::string input = song("song.wav", c.seconds, c.channels);
        const Audio expected = processed(input, c.block);

        // Each case replaces the file the case before wrote.
        std::vector<std::string> arguments{"play", "-y", "--block", c.block, "--output", "out.wav"};
        if (c.fast) arguments.push_back("--fast");
        arguments.push_back(input);
        const Outcome outcome = run({arguments});
        ASSERT_FALSE(outcome.timedOut);
        ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(outcome.err.find("aurelune:"), std::string::npos) << outcome.err;
        expectSameSamples(readAudio(at("out.wav")), expected);
        EXPECT_TRUE(fs::exists(at("config/tonalith.ini"))) << "the window opened and saved";
    }
}

TEST_F(PlayTest, StopsCleanlyOnCtrlCOrSigterm) {
    struct Case {
        const char* name;
        const char* module;
        int signalNumber;
    };
    const Case cases[] = {
        {"window variant, Ctrl+C", "0", SIGINT},
        {"window variant, SIGTERM", "0", SIGTERM},
        {"no window, Ctrl+C", "1", SIGINT},
    };
    const std::string input = song("long.wav", 30.0);
    const Audio whole = processed(input);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at("config"));
        fs::create_directories(at("config"));
        Invocation request{{"play", "-y", "--module", c.module, "--output", "out.wav", input}};
        request.signalNumber = c.signalNumber;
        request.ready = [this] { return isPlaying("out.wav"); };
        request.signalDelay = 300ms;
        const Outcome outcome = run(request);
        ASSERT_FALSE(outcome.timedOut) << "play did not stop";
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        // "stopped after 0.4 s": the time played, a finite number of seconds.
        const std::size_t stopped = outcome.err.find("aurelune: stopped after ");
        ASSERT_NE(stopped, std::string::npos) << outcome.err;
        const double seconds = std::strtod(outcome.err.c_str() + stopped + 24, nullptr);
        EXPECT_TRUE(std::isfinite(seconds) && seconds > 0.0) << outcome.err;
        EXPECT_NE(outcome.err.find("out.wav holds what was played"), std::string::npos);

        // The file holds the start of what `process` writes, and no more
        // than the time it ran for.
        const Audio played = readAudio(at("out.wav"));
        ASSERT_GT(played.frames(), 0);
        ASSERT_LT(played.frames(), whole.frames());
        const std::vector<int16_t> start(whole.samples.begin(),
                                         whole.samples.begin() + played.samples.size());
        EXPECT_TRUE(played.samples == start);
        EXPECT_EQ(folderNames(), (std::vector<std::string>{"config", "home", "long.wav", "out.wav",
                                                           "process-config", "reference.wav",
                                                           "tmp"}))
            << "no temporary file left";
    }
}

TEST_F(PlayTest, EndOfTheFileEndsPlayback) {
    const std::string input = song("short.wav", 0.5);
    const Outcome outcome = run({{"play", "--output", "out.wav", input}});
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(readAudio(at("out.wav")).frames(), 22050);
}

// ---- Where it cannot play ------------------------------------------------------------

TEST_F(PlayTest, WithoutADisplayTheWindowVariantIsRefused) {
    const std::string input = song("song.wav", 0.5);
    const std::map<std::string, std::string> noDisplay{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    expectOneLineFailure(run({{"play", "--output", "out.wav", input}, noDisplay}), 1,
                         "needs a display");
    EXPECT_FALSE(fs::exists(at("out.wav")));

    std::map<std::string, std::string> unreachable = noDisplay;
    unreachable["DISPLAY"] = ":8765";
    expectOneLineFailure(run({{"play", "--output", "out.wav", input}, unreachable}), 1,
                         "cannot open the plug-in's window");
    EXPECT_FALSE(fs::exists(at("out.wav")));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"config", "home", "song.wav", "tmp"}));

    // The variant without a window plays anywhere.
    const Outcome headless =
        run({{"play", "--module", "1", "--fast", "--output", "out.wav", input}, noDisplay});
    EXPECT_EQ(headless.exitStatus, 0) << headless.err;
    EXPECT_EQ(readAudio(at("out.wav")).frames(), 22050);
}

// Whether PortAudio finds an output device on this machine for a user whose
// home is `home` (ALSA reads the user's ~/.asoundrc).
bool hasAudioOutput(const std::string& home) {
    const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    // Its back ends report every device they miss on standard error.
    const int saved = dup(STDERR_FILENO);
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDERR_FILENO);
    bool found = false;
    if (Pa_Initialize() == paNoError) {
        found = Pa_GetDefaultOutputDevice() != paNoDevice;
        Pa_Terminate();
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(nothing);
    setenv("HOME", savedHome.c_str(), 1);
    return found;
}

TEST_F(PlayTest, WithoutAnAudioDeviceItSaysSo) {
    if (hasAudioOutput(at("home")))
        GTEST_SKIP() << "this machine has an audio output; nothing to refuse";
    const std::string input = song("song.wav", 0.5);
    for (const char* module : {"0", "1"}) {
        SCOPED_TRACE(module);
        expectOneLineFailure(run({{"play", "--module", module, input}}), 1,
                             "no audio output device");
    }
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"config", "home", "song.wav", "tmp"}));
}

// ALSA's null device as the user's default output: a device that takes
// everything at once and plays nothing, so the whole device path runs
// (PortAudio opening the default output, its reported latency, blocking
// writes, the stream's stop) without a sound card and without a sound.
TEST_F(PlayTest, PlaysOnTheDefaultOutputDevice) {
    writeFileBytes(at("home/.asoundrc"), "pcm.!default {\n  type null\n}\n");
    if (!hasAudioOutput(at("home"))) GTEST_SKIP() << "PortAudio here does not reach ALSA";
    const std::string input = song("song.wav", 1.0);
    for (const char* module : {"0", "1"}) {
        SCOPED_TRACE(module);
        const Outcome outcome = run({{"play", "--module", module, input}});
        ASSERT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        // One line: where it plays and the latency the stream reports.
        EXPECT_EQ(outcome.err.rfind("aurelune: playing on ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(" at 44100 Hz, output latency "), std::string::npos);
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_EQ(outcome.err.substr(outcome.err.size() - 4), " ms\n");
    }
}

TEST_F(PlayTest, BadCommandLinesAndFilesAreRefused) {
    song("song.wav", 0.2);
    writeWav(at("three.wav"), makeTestSignal(4410, 3, 44100));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {{"play"}, 2, "'play' needs one file to play"},
        {{"play", "song.wav", "song.wav"}, 2, "'play' needs one file to play"},
        {{"play", "--fast", "song.wav"}, 2, "--fast only applies with --output"},
        {{"play", "--fast=yes", "--output", "o.wav", "song.wav"}, 2, "--fast takes no value"},
        {{"play", "--output", "o.mp3", "song.wav"}, 2, "the output name must end in .wav or .flac"},
        {{"play", "--output", "", "song.wav"}, 2, "--output needs a file name"},
        {{"process", "--output", "o.wav", "song.wav", "x.wav"}, 2,
         "'--output' is not an option of 'process'"},
        {{"process", "--fast", "song.wav", "x.wav"}, 2, "'--fast' is not an option of 'process'"},
        {{"play", "--output", "o.wav", "missing.wav"}, 1, "missing.wav: No such file or directory"},
        {{"play", "--output", "o.wav", "three.wav"}, 1,
         "three.wav: 3 channels; only mono and stereo can be played"},
        {{"play", "--module", "7", "--output", "o.wav", "song.wav"}, 2,
         "the plug-in has no module 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0]);
        expectOneLineFailure(run({c.arguments}), c.status, c.reason);
    }
    EXPECT_EQ(folderNames(),
              (std::vector<std::string>{"config", "home", "song.wav", "three.wav", "tmp"}));
}

// ---- On a real X display ------------------------------------------------------------------

// The window's title and size on the X server while a file plays, as the
// window manager sees them. Only under Xvfb (or any X display).
TEST_F(PlayTest, TheWindowIsOnTheXDisplayWhilePlaying) {
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (display == nullptr || display[0] == '\0' ||
        (platform != nullptr && std::string(platform) != "xcb"))
        GTEST_SKIP() << "no X display (the Qt platform is " << (platform ? platform : "default")
                     << ")";
    const std::string input = song("song.wav", 30.0);

    // xwininfo reports the window by its name once it is mapped.
    std::optional<std::string> report;
    std::thread watcher([&] {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            FILE* pipe = popen("xwininfo -name 'TONALITH - Orvandel' 2>/dev/null", "r");
            std::string text;
            if (pipe != nullptr) {
                char buffer[512];
                while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
                pclose(pipe);
            }
            if (text.find("Map State: IsViewable") != std::string::npos) {
                report = text;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    Invocation request{{"play", "--output", "out.wav", input}};
    request.signalNumber = SIGINT;
    request.ready = [this] { return isPlaying("out.wav"); };
    request.signalDelay = 2500ms;
    const Outcome outcome = run(request);
    watcher.join();
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    ASSERT_TRUE(report.has_value()) << "no viewable window named 'TONALITH - Orvandel'";
    EXPECT_NE(report->find("Width: "), std::string::npos);
}

}  // namespace
}  // namespace aurelune::cli::test
