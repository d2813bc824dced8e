#include <dlfcn.h>

#include <cstring>
#include <string>

#include "cli/cli_error.h"
#include "cli/module_folder.h"
#include "cli/play_module.h"

namespace aurelune::cli {
namespace {

[[noreturn]] void unavailable(const std::string& reason) {
    throw CliError("play is not available: " + reason);
}

PlayModuleEntry loadPlayModule() {
    const std::string folder = moduleFolder();
    if (folder.empty()) unavailable("the executable's own folder cannot be found");
    const std::string path = folder + "/" + kPlayModuleFileName;
    // Loaded for good: Qt keeps threads and handlers of its own until the
    // process ends.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* reason = dlerror();
        unavailable(reason != nullptr ? reason : path + ": cannot be loaded");
    }
    dlerror();
    void* symbol = dlsym(module, AURELUNE_PLAY_ENTRY_NAME);
    if (symbol == nullptr) unavailable(path + " has no " AURELUNE_PLAY_ENTRY_NAME " export");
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
