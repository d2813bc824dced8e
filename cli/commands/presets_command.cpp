#include "cli/commands/presets_command.h"

#include <cstdio>

#include "cli/base/cli_error.h"
#include "cli/settings_files/preset_folder.h"

namespace aurelune::cli {

int runPresetsCommand(const CommandLine&) {
    const std::vector<std::string> names = presetNames();
    if (names.empty())
        throw CliError(std::string("no presets are installed beside aurelune (") +
                       kInstalledPresetFolder + ")");
    std::printf("presets in %s (use one with --preset NAME):\n", presetFolder().c_str());
    for (const std::string& name : names) {
        std::printf("\n%s\n", name.c_str());
        for (const std::string& line : presetDescription(presetFolder() + "/" + name + ".ini"))
            std::printf("    %s\n", line.c_str());
    }
    if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
    return kExitSuccess;
}

}  // namespace aurelune::cli
