#include <string>

#include "cli/base/cli_error.h"
#include "cli/base/module_entry.h"
#include "cli/playback/play_module.h"

namespace aurelune::cli {
namespace {

PlayModuleEntry loadPlayModule() {
    return loadModuleFunction<PlayModuleEntry>(kPlayModuleFileName, AURELUNE_PLAY_ENTRY_NAME,
                                               "play is not available");
}

}  // namespace

int runPlayModule(const CommandLine& line) {
    const PlayModuleEntry play = loadPlayModule();
    std::string error;
    const int status = play(&line, kPlayModuleVersion, &error);
    if (!error.empty()) throw CliError(error, status);
    return status;
}

}  // namespace aurelune::cli
