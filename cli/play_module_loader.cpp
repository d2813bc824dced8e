#include <cstring>
#include <string>

#include "cli/cli_error.h"
#include "cli/module_entry.h"
#include "cli/play_module.h"

namespace aurelune::cli {
namespace {

PlayModuleEntry loadPlayModule() {
    void* symbol = loadModuleEntry(kPlayModuleFileName, AURELUNE_PLAY_ENTRY_NAME, "play is not available");
    PlayModuleEntry entry = nullptr;
    static_assert(sizeof entry == sizeof symbol, "function and object pointers differ");
    std::memcpy(&entry, &symbol, sizeof entry);
    return entry;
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
