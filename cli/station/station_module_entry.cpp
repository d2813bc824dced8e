// The station module's one export (see station_module.h).

#include <exception>
#include <string>

#include "cli/base/cli_error.h"
#include "cli/station/station_module.h"
#include "cli/station/station_run.h"

extern "C" __attribute__((visibility("default"))) int aureluneRunStation(
    const aurelune::cli::CommandLine* line, int version, std::string* error) {
    using namespace aurelune::cli;
    if (version != kStationModuleVersion) {
        *error = std::string("station is not available: ") + kStationModuleFileName +
                 " is from another build of aurelune";
        return kExitFailure;
    }
    try {
        return station::runStation(*line);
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
