#include "cli/analysis/statistics_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "cli/audio_files/audio_input.h"

namespace aurelune::cli {
namespace {

std::string formatDecibels(double value) {
    char text[32];
    if (std::isinf(value))
        std::snprintf(text, sizeof text, "%s", "-inf");
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

measurement::LevelStatistics measureFile(const std::string& path) {
    AudioInput input(path);
    measurement::LevelMeter meter;
    constexpr int kBlockFrames = 4096;
    std::vector<int16_t> block(static_cast<std::size_t>(kBlockFrames) * input.channels());
    for (;;) {
        const int frames = input.read(block.data(), kBlockFrames);
        meter.add(block.data(), frames, input.channels());
        if (frames < kBlockFrames) break;
    }
    return meter.result();
}

std::string formatStatisticsTable(const std::vector<NamedStatistics>& rows) {
    std::size_t nameWidth = 4;
    for (const NamedStatistics& row : rows) nameWidth = std::max(nameWidth, row.name.size());
    const int width = static_cast<int>(nameWidth);

    std::string table;
    char line[256];
    std::snprintf(line, sizeof line, "%-*s  %10s  %10s  %12s  %14s\n", width, "file", "peak dBFS",
                  "RMS dBFS", "correlation", "mono RMS dBFS");
    table += line;
    for (const NamedStatistics& row : rows) {
        const measurement::LevelStatistics& s = row.statistics;
        std::snprintf(line, sizeof line, "%-*s  %10s  %10s  %12.3f  %14s\n", width,
                      row.name.c_str(), formatDecibels(s.peakDbfs).c_str(),
                      formatDecibels(s.rmsDbfs).c_str(), s.correlation,
                      formatDecibels(s.monoRmsDbfs).c_str());
        table += line;
    }
    return table;
}

}  // namespace aurelune::cli
