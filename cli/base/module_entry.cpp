#include "cli/base/module_entry.h"

#include <dlfcn.h>

#include "cli/base/cli_error.h"
#include "cli/base/module_folder.h"

namespace aurelune::cli {

void* loadModuleEntry(const char* fileName, const char* entryName, const std::string& unavailable) {
    const auto failure = [&](const std::string& reason) { return CliError(unavailable + ": " + reason); };
    const std::string folder = moduleFolder();
    if (folder.empty()) throw failure("the executable's own folder cannot be found");
    const std::string path = folder + "/" + fileName;
    // Loaded for good: Qt (in the play module) keeps threads and handlers of
    // its own until the process ends, and Cairo its font caches.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* reason = dlerror();
        throw failure(reason != nullptr ? reason : path + ": cannot be loaded");
    }
    dlerror();
    void* symbol = dlsym(module, entryName);
    if (symbol == nullptr) throw failure(path + " has no " + entryName + " export");
    return symbol;
}

}  // namespace aurelune::cli
