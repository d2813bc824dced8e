#include "cli/station/station_reload.h"

#include "cli/base/cli_error.h"
#include "cli/station/station_log.h"
#include "engine/chain.h"
#include "settings/delivery_settings.h"
#include "settings/settings_file.h"

namespace aurelune::cli::station {

std::vector<ParameterChange> changesFromFile(const Chain& chain, const std::string& settingsFile,
                                             std::string& error) {
    // A load leaves a field the file lacks as it was: start from the values
    // in force.
    ProcessorSettings staged;
    copySettings(chain.settings(), staged);
    const FileStatus status = loadSettings(staged, settingsFile.c_str());
    std::vector<ParameterChange> changes;
    if (status.outcome != FileStatus::Outcome::done) {
        error = settingsFile + ": " + describe(status);
        return changes;
    }
    for (int row = 0; row < kParameterCount; ++row) {
        const double wanted = parameterValue(staged, kParameters[row]);
        if (wanted != rowValue(chain, row)) changes.push_back({row, wanted});
    }
    for (int i = 0; i < kDeliveryParameterCount; ++i) {
        const double wanted = deliveryValue(staged.delivery, kDeliveryParameters[i]);
        if (wanted != rowValue(chain, kDeliveryRowBase + i)) changes.push_back({kDeliveryRowBase + i, wanted});
    }
    return changes;
}

void reloadStation(const std::string& configPath, const std::string& settingsFile, const Chain& chain,
                   const StationConfig& running, ControlQueue& controls, ControlApi* api) {
    std::string error;
    if (api != nullptr) {
        const int changed = api->reload(error);
        if (changed < 0)
            logError("reload: " + error + "; the settings in force stay");
        else
            logInfo("reload: " + std::to_string(changed) + " settings changed");
    } else {
        const std::vector<ParameterChange> changes = changesFromFile(chain, settingsFile, error);
        if (!error.empty()) {
            logError("reload: " + error + "; the settings in force stay");
        } else if (!controls.push(changes)) {
            logError("reload: too many changes at once; try again");
        } else {
            logInfo("reload: " + std::to_string(changes.size()) + " settings changed");
        }
    }
    try {
        const StationConfig again = readStationConfig(configPath);
        if (again.sources.size() != running.sources.size() || again.icecast.size() != running.icecast.size() ||
            again.sampleRate != running.sampleRate || again.blockFrames != running.blockFrames)
            logNotice("reload: " + configPath +
                      " has other sources, mounts or formats; they take effect when the station is restarted");
    } catch (const CliError& failure) {
        logError("reload: " + std::string(failure.what()) + "; the station runs on as it is");
    }
}

}  // namespace aurelune::cli::station
