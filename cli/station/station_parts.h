#pragma once
// What the station's threads share, for the control server and /metrics to
// read: the configuration, the chain (its settings read whole, field by
// field), the control queue to the audio thread, the audio thread's
// figures, the sources and the outputs. Owned by the station's run
// (station_run.cpp); everything here outlives the control server.

#include <memory>
#include <string>
#include <vector>

#include "cli/station/control_queue.h"
#include "cli/station/programme_source.h"
#include "cli/station/station_config.h"
#include "cli/station/station_figures.h"
#include "cli/station/station_output.h"

namespace aurelune {
class Chain;
}

namespace aurelune::cli::station {

struct StationParts {
    const StationConfig* config = nullptr;
    std::string settingsFile;
    Chain* chain = nullptr;
    long long latencyFrames = 0;
    ControlQueue* controls = nullptr;
    StationFigures* figures = nullptr;
    std::vector<ProgrammeSource*> sources;
    std::vector<StationOutput*> outputs;
    double startEpoch = 0.0;
};

}  // namespace aurelune::cli::station
