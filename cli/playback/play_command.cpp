#include "cli/playback/play_command.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/playback/audio_device.h"
#include "cli/audio_files/audio_input.h"
#include "cli/audio_files/audio_output.h"
#include "cli/base/cli_error.h"
#include "cli/playback/paced_file_output.h"
#include "cli/playback/playback_thread.h"
#include "cli/hosting/plugin_library.h"
#include "cli/batch/progress_bar.h"
#include "cli/hosting/running_module.h"
#include "cli/settings_files/settings_override.h"
#include "cli/playback/stop_request.h"
#include "cli/playback/window_thread.h"

namespace aurelune::cli {
namespace {

// Module 0 is the variant with the window; only it needs the window thread's
// event loop (and so a display).
constexpr int kWindowModule = 0;

std::unique_ptr<PlaybackSink> openSink(const CommandLine& line, int channels, int sampleRate) {
    if (!line.outputPath.empty())
        return std::make_unique<PacedFileOutput>(line.outputPath, channels, sampleRate, !line.fast,
                                                 line.overwrite);
    auto device = std::make_unique<AudioDevice>(channels, sampleRate);
    std::fprintf(stderr, "aurelune: playing on %s at %d Hz, output latency %.1f ms\n",
                 device->name().c_str(), sampleRate, device->outputLatency() * 1000.0);
    std::fflush(stderr);
    return device;
}

}  // namespace

int runPlayCommand(const CommandLine& line) {
    const std::string& inputPath = line.operands[0];
    // Cheap checks first, as `process` makes them.
    if (!line.outputPath.empty()) {
        // What would be heard, kept whole: lossless only.
        if (outputFormatFor(line.outputPath).lossy)
            throw UsageError("cannot write " + line.outputPath +
                             ": the output name must end in .wav or .flac");
        refuseToReplace(line.outputPath, {inputPath}, line.overwrite);
    }
    AudioInput input(inputPath);
    const int channels = input.requireMonoOrStereo("played");

    PluginLibrary library(pluginPathOrDefault(line.pluginPath));
    library.requireInterfaceVersion();
    findModule(library, line.moduleIndex);

    // Before anything that leaves files behind: without a display Qt would
    // end the process.
    std::optional<WindowThread> windowThread;
    if (line.moduleIndex == kWindowModule) windowThread.emplace();

    std::optional<SettingsOverride> settings;
    if (!line.settingsPath.empty()) settings.emplace(line.settingsPath);
    const std::unique_ptr<PlaybackSink> sink = openSink(line, channels, input.sampleRate());

    // From here on Ctrl+C stops playback instead of ending the process.
    StopRequest stopRequest;
    bool interrupted = false;
    long long framesPlayed = 0;
    std::optional<CliError> saveFailure;
    {
        ProgressBar progress("playing", input.frames(), input.sampleRate());
        // Init on this thread: the window, if the module opens one, is this
        // thread's. Leaving the scope quits the module, after playback.
        RunningModule module(library, line.moduleIndex);
        {
            PlaybackThread playback(input, module, *sink, line.blockFrames, progress,
                                    stopRequest);
            if (windowThread)
                windowThread->runUntilReadable(stopRequest.descriptor());
            else
                stopRequest.wait();
            playback.stop();
            playback.rethrowFailure();
            interrupted = !playback.reachedTheEnd();
            framesPlayed = playback.framesPlayed();
        }
        // A save of the settings that failed is told once what was played
        // is kept.
        try {
            module.finish();
        } catch (const CliError& failure) {
            saveFailure = failure;
        }
    }
    // The module has quit; the window it destroyed goes now.
    if (windowThread) windowThread->deleteClosedWindows();
    // The rate is the input's own: read it before closing the input.
    const int sampleRate = input.sampleRate();
    input.close();
    sink->finish(interrupted);
    if (saveFailure) throw *saveFailure;
    if (interrupted) {
        std::fprintf(stderr, "aurelune: stopped after %.1f s%s\n",
                     static_cast<double>(framesPlayed) / sampleRate,
                     line.outputPath.empty()
                         ? ""
                         : ("; " + line.outputPath + " holds what was played").c_str());
    }
    return kExitSuccess;
}

}  // namespace aurelune::cli
