#include "cli/commands/about_command.h"

#include <cstdio>

#include "cli/base/cli_error.h"
#include "cli/hosting/plugin_library.h"
#include "cli/hosting/running_module.h"

namespace aurelune::cli {

int runAboutCommand(const CommandLine& line) {
    PluginLibrary library(pluginPathOrDefault(line.pluginPath));
    library.requireInterfaceVersion();
    PluginModule& module = findModule(library, 0);
    if (module.configure == nullptr)
        throw CliError("the plug-in's module 0 has no configure entry");
    // The box's owner; this host has no window of its own.
    module.parentWindow = nullptr;
    module.configure(&module);
    std::fflush(stdout);
    return kExitSuccess;
}

}  // namespace aurelune::cli
