// The play module's one export (see play_module.h).

#include <exception>
#include <string>

#include "cli/base/cli_error.h"
#include "cli/playback/play_command.h"
#include "cli/playback/play_module.h"

extern "C" __attribute__((visibility("default"))) int aureluneRunPlay(
    const aurelune::cli::CommandLine* line, int version, std::string* error) {
    using namespace aurelune::cli;
    if (version != kPlayModuleVersion) {
        *error = std::string("play is not available: ") + kPlayModuleFileName +
                 " is from another build of aurelune";
        return kExitFailure;
    }
    try {
        return runPlayCommand(*line);
    } catch (const CliError& failure) {
        *error = failure.what();
        return failure.status();
    } catch (const std::exception& failure) {
        *error = failure.what();
    } catch (...) {
        *error = "unexpected failure";
    }
    return kExitFailure;
}
