#include "cli/commands/version_command.h"

#include <cstdio>

#include "aurelune_version.h"
#include "cli/base/cli_error.h"
#include "host/plugin_api.h"

namespace aurelune::cli {

int runVersionCommand() {
    std::printf("aurelune %s\n", AURELUNE_VERSION_TEXT);
    std::printf("plug-in interface version 0x%x\n",
                static_cast<unsigned>(AURELUNE_PLUGIN_INTERFACE_VERSION));
    std::printf("%s, %s licence\n", AURELUNE_COPYRIGHT, AURELUNE_LICENSE_NAME);
    if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
    return kExitSuccess;
}

}  // namespace aurelune::cli
