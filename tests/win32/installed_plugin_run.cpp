#include "installed_plugin_run.h"

#include <windows.h>

#include <cstdio>

#include "audio_run.h"
#include "test_report.h"
#include "wav_file.h"

namespace aurelune::win32test {

namespace {

constexpr int kBlockFrames = 576;
constexpr unsigned kProcessWait = 120000;
constexpr DWORD kHoldLimit = 120000;
constexpr DWORD kHoldPoll = 50;

PluginModule* startWithoutWindow(PlayerHost& host) {
    PluginModule* module = host.header()->getModule(1);
    module->instance = host.library();
    const std::int32_t result = module->init(module);
    check(result == 0, "init of \"DISPLAY OFF\" returns 0", format("it returned %d", result));
    return module;
}

}  // namespace

int processWithSettingsFile(PlayerHost& host, const std::string& input, const std::string& output) {
    PcmAudio audio;
    std::string error;
    if (!readWav(input, audio, error)) fatal("read " + input, error);
    // The playback thread tells the plug-in 44100 Hz, whatever the file says.
    if (audio.sampleRate != 44100) fatal("read " + input, format("%d Hz, not 44100 Hz", audio.sampleRate));
    PluginModule* module = startWithoutWindow(host);
    note(format("processing %zu frames, %d channel(s), %d Hz, in blocks of %d with C:\\tonalith.ini as it is",
                audio.frames(), audio.channels, audio.sampleRate, kBlockFrames));
    const AudioRunResult run = runOnPlaybackThread(module, audio.values, audio.channels, kBlockFrames, kProcessWait);
    module->quit(module);
    check(run.countsReturned, "modifySamples returns the frame count of every block");
    check(run.guardsIntact, "nothing is written outside the blocks");
    PcmAudio processed = audio;
    processed.values = run.output;
    check(writeWav(output, processed, error), "output written to " + output, error);
    std::printf("%d passed, %d failed\n", passCount(), failureCount());
    return failureCount();
}

int holdLoaded(PlayerHost& host, const std::string& release) {
    PluginModule* module = startWithoutWindow(host);
    std::printf("holding DLL\n");
    std::fflush(stdout);
    DWORD waited = 0;
    while (GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES && waited < kHoldLimit) {
        Sleep(kHoldPoll);
        waited += kHoldPoll;
    }
    module->quit(module);
    return check(waited < kHoldLimit, "released by " + release) ? 0 : 1;
}

}  // namespace aurelune::win32test
