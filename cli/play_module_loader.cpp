#include <string>

#include "cli/cli_error.h"
#include "cli/module_entry.h"
#include "cli/play_module.h"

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
