#include <string>

#include "cli/base/cli_error.h"
#include "cli/base/module_entry.h"
#include "cli/station/station_module.h"

namespace aurelune::cli {

int runStationModule(const CommandLine& line) {
    const StationModuleEntry station = loadModuleFunction<StationModuleEntry>(
        kStationModuleFileName, AURELUNE_STATION_ENTRY_NAME, "station is not available");
    std::string error;
    const int status = station(&line, kStationModuleVersion, &error);
    if (!error.empty()) throw CliError(error, status);
    return status;
}

}  // namespace aurelune::cli
