#include "cli/process_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/audio_input.h"
#include "cli/audio_output.h"
#include "cli/cli_error.h"
#include "cli/plugin_library.h"
#include "cli/process_analysis.h"
#include "cli/progress_bar.h"
#include "cli/running_module.h"
#include "cli/settings_override.h"

namespace aurelune::cli {

namespace {

// About a second of audio per read and write.
constexpr int kStretchFrames = 32768;

}  // namespace

void processFile(const CommandLine& options, const std::string& inputPath,
                 const std::string& outputPath, ProcessAnalysis* analysis) {
    // Cheap checks first, so a mistake costs neither a plug-in load nor a
    // temporary file.
    outputFormatFor(outputPath);
    AudioInput input(inputPath);
    const int channels = input.requireMonoOrStereo("processed");

    PluginLibrary library(pluginPathOrDefault(options.pluginPath));
    library.requireInterfaceVersion();
    findModule(library, options.moduleIndex);
    if (analysis != nullptr) analysis->start(channels, input.sampleRate());

    // When input and output are one file (by any name) nothing changes here:
    // the result goes to a temporary file, and the rename that replaces the
    // input comes after the input has been read to its end and closed.
    const bool inPlace = sameFile(inputPath, outputPath);

    // The preset is in place before init reads it and goes only after quit.
    std::optional<SettingsOverride> settings;
    if (!options.settingsPath.empty()) settings.emplace(options.settingsPath);

    AudioOutput output(outputPath, channels, input.sampleRate());
    {
        // The file is read and written a stretch of blocks at a time (one
        // system call each way per stretch, not per block); the plug-in still
        // gets the blocks one by one, every one whole but the last.
        const int blockFrames = options.blockFrames;
        const int blocksPerStretch = std::max(1, kStretchFrames / blockFrames);
        const int stretchFrames = blocksPerStretch * blockFrames;
        std::vector<int16_t> stretch(static_cast<std::size_t>(stretchFrames) * channels);
        ProgressBar progress(inPlace ? "processing in place" : "processing", input.frames(),
                             input.sampleRate());
        RunningModule module(library, options.moduleIndex);
        long long done = 0;
        bool ended = false;
        while (!ended) {
            const int frames = input.read(stretch.data(), stretchFrames);
            if (frames == 0) break;
            ended = frames < stretchFrames;
            int kept = 0;  // frames of output so far, packed at the start of the stretch
            for (int first = 0; first < frames; first += blockFrames) {
                const int count = std::min(blockFrames, frames - first);
                int16_t* block = stretch.data() + static_cast<std::size_t>(first) * channels;
                if (analysis != nullptr) analysis->input(block, count);
                const int out = module.process(block, count, channels, input.sampleRate());
                if (analysis != nullptr) analysis->output(block, out);
                // A plug-in that returns fewer frames than it got has its
                // output moved up behind the output before it.
                if (kept != first) {
                    std::copy(block, block + static_cast<std::size_t>(out) * channels,
                              stretch.data() + static_cast<std::size_t>(kept) * channels);
                }
                kept += out;
            }
            output.write(stretch.data(), kept);
            done += frames;
            progress.update(done);
        }
        // Leaving the scope quits the module.
    }
    input.close();
    output.commit();
}

int runProcessCommand(const CommandLine& line) {
    if (!line.report && line.plotPath.empty()) {
        processFile(line, line.operands[0], line.operands[1]);
        return kExitSuccess;
    }
    ProcessAnalysis analysis(line);
    processFile(line, line.operands[0], line.operands[1], &analysis);
    const ProcessedFigures figures = analysis.finish(line.operands[0], line.operands[1]);
    if (line.report) {
        std::fputs(formatComparison(figures).c_str(), stdout);
        if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
    }
    return kExitSuccess;
}

}  // namespace aurelune::cli
