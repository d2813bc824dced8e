#include "cli/commands/info_command.h"

#include <cstdio>

#include "cli/base/cli_error.h"
#include "cli/hosting/plugin_library.h"

namespace aurelune::cli {
namespace {

// Stops a plug-in that answers every index from keeping us here forever.
constexpr int kModuleLimit = 256;

const char* textOrPlaceholder(const char* text) {
    return text != nullptr ? text : "(no description)";
}

}  // namespace

int runInfoCommand(const CommandLine& line) {
    PluginLibrary library(pluginPathOrDefault(line.pluginPath));
    const PluginHeader& header = library.header();
    std::printf("plug-in:     %s\n", library.path().c_str());
    std::printf("description: %s\n", textOrPlaceholder(header.description));
    std::printf("version:     0x%x\n", static_cast<unsigned>(header.version));
    int index = 0;
    for (; index < kModuleLimit; ++index) {
        const PluginModule* module = library.module(index);
        if (module == nullptr) break;
        std::printf("module %d:    %s\n", index, textOrPlaceholder(module->description));
    }
    if (index == 0) std::printf("modules:     none\n");
    if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
    return kExitSuccess;
}

}  // namespace aurelune::cli
