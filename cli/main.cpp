// aurelune: runs the Aurelune DSP plug-in outside a media player.

#include <cstdio>
#include <exception>

#include "cli/audio_files/library_log.h"
#include "cli/commands/about_command.h"
#include "cli/commands/analyze_command.h"
#include "cli/base/cli_error.h"
#include "cli/commands/command_line.h"
#include "cli/commands/demo_command.h"
#include "cli/commands/info_command.h"
#include "cli/playback/play_module.h"
#include "cli/commands/presets_command.h"
#include "cli/commands/process_command.h"
#include "cli/settings_files/preset_folder.h"
#include "cli/settings_files/settings_check.h"
#include "cli/commands/settings_command.h"
#include "cli/commands/tag_command.h"
#include "cli/commands/version_command.h"
#include "cli/station/station_module.h"

namespace {

int run(int argc, const char* const* argv) {
    using namespace aurelune::cli;
    CommandLine line = parseCommandLine(argc, argv);
    // A preset by name is that preset's file, for every command after this.
    if (!line.presetName.empty()) line.settingsPath = presetPath(line.presetName);
    routeLibraryLog(line.quiet);
    // Once for the run, before any worker or module starts. The keys are
    // those of our plug-in: a file for another one (--plugin) is its own.
    // A file that is not text is refused whichever plug-in reads it.
    if (!line.settingsPath.empty() && line.command != Command::settings)
        checkSettingsFile(line.settingsPath, line.pluginPath.empty() && !line.quiet);
    else if (line.settingsPath.empty() &&
             (line.command == Command::process || line.command == Command::demo || line.command == Command::play))
        checkOwnSettingsFile();
    switch (line.command) {
        case Command::help:
            std::fputs(line.helpFor == Command::usage ? usageText() : commandHelpText(line.helpFor).c_str(),
                       stdout);
            return kExitSuccess;
        case Command::version:
            return runVersionCommand();
        case Command::usage:
            std::fputs(usageText(), stderr);
            return kExitUsage;
        case Command::process:
            return runProcessCommand(line);
        case Command::info:
            return runInfoCommand(line);
        case Command::about:
            return runAboutCommand(line);
        case Command::demo:
            return runDemoCommand(line);
        case Command::play:
            return runPlayModule(line);
        case Command::analyze:
            return runAnalyzeCommand(line);
        case Command::settings:
            return runSettingsCommand(line);
        case Command::presets:
            return runPresetsCommand(line);
        case Command::tag:
            return runTagCommand(line);
        case Command::station:
            return runStationModule(line);
    }
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const aurelune::cli::CliError& error) {
        std::fprintf(stderr, "aurelune: %s\n", error.what());
        return error.status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "aurelune: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "aurelune: unexpected failure\n");
    }
    return aurelune::cli::kExitFailure;
}
