#pragma once
// The demo's before/after table of whole-file levels (peak, RMS, stereo
// correlation, mono-downmix RMS; measurement/level_statistics.h), files read
// through AudioInput.

#include <string>
#include <vector>

#include "measurement/level_statistics.h"

namespace aurelune::cli {

// Reads a whole file through AudioInput.
measurement::LevelStatistics measureFile(const std::string& path);

struct NamedStatistics {
    std::string name;
    measurement::LevelStatistics statistics;
};

// A table with a header line and one line per row.
std::string formatStatisticsTable(const std::vector<NamedStatistics>& rows);

}  // namespace aurelune::cli
