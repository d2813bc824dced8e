#include "cli/commands/demo_command.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/analysis/process_analysis.h"
#include "cli/analysis/statistics_table.h"
#include "cli/audio_files/audio_output.h"
#include "cli/base/cli_error.h"
#include "cli/commands/demo_programme.h"
#include "cli/commands/process_command.h"
#include "cli/commands/run_options.h"
#include "cli/hosting/plugin_library.h"
#include "cli/hosting/running_module.h"
#include "cli/picture/plot_module.h"

namespace aurelune::cli {
namespace {

constexpr const char* kDefaultFolder = "aurelune-demo";
constexpr const char* kInputName = "demo-input.wav";
constexpr const char* kOutputName = "demo-output.wav";
constexpr const char* kPictureName = "demo-picture.png";

}  // namespace

int runDemoCommand(const CommandLine& line) {
    const std::string folder = line.operands.empty() ? kDefaultFolder : line.operands[0];

    // Find out whether a --plugin can run before anything is written.
    std::string processedBy = "the engine";
    if (!line.pluginPath.empty()) {
        PluginLibrary library(line.pluginPath);
        library.requireInterfaceVersion();
        const PluginModule& module = findModule(library, line.moduleIndex);
        processedBy = "module " + std::to_string(line.moduleIndex) + " (\"" +
                      (module.description != nullptr ? module.description : "") + "\") of " +
                      line.pluginPath;
    }

    // The rules of `process`: earlier demo files stay unless -y, and no
    // name may be a link to another of the three.
    const std::string inputPath = folder + "/" + kInputName;
    const std::string outputPath = folder + "/" + kOutputName;
    std::string picturePath = folder + "/" + kPictureName;
    refuseToReplace(outputPath, {inputPath}, line.overwrite);
    refuseToReplace(picturePath, {inputPath, outputPath}, line.overwrite);
    refuseToReplace(inputPath, {}, line.overwrite);

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw CliError("cannot make the folder " + folder + ": " + error.message());

    const std::vector<int16_t> programme = makeDemoProgramme();
    const int frames = static_cast<int>(programme.size() / kDemoChannels);
    {
        OutputOptions options;
        options.mayReplace = line.overwrite;
        AudioOutput input(inputPath, outputFormatFor(inputPath), kDemoChannels, kDemoSampleRate,
                          options);
        input.write(programme.data(), frames);
        input.commit();
    }
    // The picture is a bonus here: without the plot module the demo still runs.
    try {
        loadPlotModule();
    } catch (const CliError& missing) {
        std::fprintf(stderr, "aurelune: no picture: %s\n", missing.what());
        picturePath.clear();
    }
    ProcessAnalysis analysis(analysisOptionsOf(line, picturePath));
    processFile(line, inputPath, outputPath, &analysis);
    const ProcessedFigures loudness = analysis.finish(kInputName, kOutputName);

    std::printf("%s: %.1f s of stereo test programme at %d Hz\n", inputPath.c_str(),
                static_cast<double>(frames) / kDemoSampleRate, kDemoSampleRate);
    std::printf("%s: processed by %s in blocks of %d frames\n", outputPath.c_str(),
                processedBy.c_str(), line.blockFrames);
    if (!picturePath.empty()) std::printf("%s: what the chain did over time\n", picturePath.c_str());
    std::printf("\n");
    std::printf("%s\n", formatStatisticsTable({{kInputName, measureFile(inputPath)},
                                               {kOutputName, measureFile(outputPath)}})
                            .c_str());
    std::printf("%s\n", formatComparison(loudness).c_str());
    std::printf(
        "The chain's delay is taken out: the output lines up with the input and both "
        "sides cover the whole files.\n");
    if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
    return kExitSuccess;
}

}  // namespace aurelune::cli
