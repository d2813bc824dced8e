// `play` in a build without Qt 6 Widgets or PortAudio.

#include "cli/base/cli_error.h"
#include "cli/playback/play_command.h"

namespace aurelune::cli {

int runPlayCommand(const CommandLine&) {
    throw CliError("this aurelune was built without Qt 6 Widgets or PortAudio, so it cannot play");
}

}  // namespace aurelune::cli
