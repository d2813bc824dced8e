#pragma once
// What a SIGHUP does while on air: the chain's settings file is read again
// and every value that differs goes to the audio thread through the control
// queue (the gains ramped, as for a change from the page); the
// configuration file is read again and checked, and a mistake in it is
// logged while the station runs on as it is.

#include <string>

#include "cli/station/control_api.h"
#include "cli/station/control_queue.h"
#include "cli/station/station_config.h"

namespace aurelune {
class Chain;
}

namespace aurelune::cli::station {

// The changes that bring `chain`'s settings to those of `settingsFile`;
// empty when the file cannot be read (the reason in `error`).
std::vector<ParameterChange> changesFromFile(const Chain& chain, const std::string& settingsFile,
                                             std::string& error);

// `api`: the control server's API when there is one, which then keeps
// what it shows in step with the audio.
void reloadStation(const std::string& configPath, const std::string& settingsFile, const Chain& chain,
                   const StationConfig& running, ControlQueue& controls, ControlApi* api);

}  // namespace aurelune::cli::station
