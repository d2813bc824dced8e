#include "cli/process_command.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/audio_input.h"
#include "cli/audio_output.h"
#include "cli/cli_error.h"
#include "cli/plugin_library.h"
#include "cli/progress_bar.h"
#include "cli/running_module.h"
#include "cli/settings_override.h"

namespace aurelune::cli {

void processFile(const CommandLine& options, const std::string& inputPath,
                 const std::string& outputPath) {
    // Cheap checks first, so a mistake costs neither a plug-in load nor a
    // temporary file.
    outputFormatFor(outputPath);
    AudioInput input(inputPath);
    const int channels = input.requireMonoOrStereo("processed");

    PluginLibrary library(pluginPathOrDefault(options.pluginPath));
    library.requireInterfaceVersion();
    findModule(library, options.moduleIndex);

    // When input and output are one file (by any name) nothing changes here:
    // the result goes to a temporary file, and the rename that replaces the
    // input comes after the input has been read to its end and closed.
    const bool inPlace = sameFile(inputPath, outputPath);

    // The preset is in place before init reads it and goes only after quit.
    std::optional<SettingsOverride> settings;
    if (!options.settingsPath.empty()) settings.emplace(options.settingsPath);

    AudioOutput output(outputPath, channels, input.sampleRate());
    {
        std::vector<int16_t> block(static_cast<std::size_t>(options.blockFrames) * channels);
        ProgressBar progress(inPlace ? "processing in place" : "processing", input.frames(),
                             input.sampleRate());
        RunningModule module(library, options.moduleIndex);
        long long done = 0;
        for (;;) {
            const int frames = input.read(block.data(), options.blockFrames);
            if (frames == 0) break;
            const int kept = module.process(block.data(), frames, channels, input.sampleRate());
            output.write(block.data(), kept);
            done += frames;
            progress.update(done);
            if (frames < options.blockFrames) break;
        }
        // Leaving the scope quits the module.
    }
    input.close();
    output.commit();
}

int runProcessCommand(const CommandLine& line) {
    processFile(line, line.operands[0], line.operands[1]);
    return kExitSuccess;
}

}  // namespace aurelune::cli
