#include "cli/analysis/level_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "cli/audio_files/audio_input.h"

namespace aurelune::cli {
namespace {

constexpr double kFullScale = 32768.0;

double toDbfs(double level) {
    if (level <= 0.0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(level / kFullScale);
}

std::string formatDecibels(double value) {
    char text[32];
    if (std::isinf(value))
        std::snprintf(text, sizeof text, "%s", "-inf");
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

void LevelMeter::add(const int16_t* samples, long long frames, int channels) {
    for (long long frame = 0; frame < frames; ++frame) {
        const int16_t* values = samples + frame * channels;
        const double left = values[0];
        const double right = channels > 1 ? values[1] : values[0];
        peak_ = std::max({peak_, std::fabs(left), std::fabs(right)});
        sumLeftSquared_ += left * left;
        sumRightSquared_ += right * right;
        sumLeftRight_ += left * right;
        const double mono = (left + right) * 0.5;
        sumMonoSquared_ += mono * mono;
    }
    frames_ += frames;
}

LevelStatistics LevelMeter::result() const {
    LevelStatistics statistics{};
    statistics.peakDbfs = toDbfs(peak_);
    const double count = frames_ > 0 ? static_cast<double>(frames_) : 1.0;
    statistics.rmsDbfs = toDbfs(std::sqrt((sumLeftSquared_ + sumRightSquared_) / (2.0 * count)));
    statistics.monoRmsDbfs = toDbfs(std::sqrt(sumMonoSquared_ / count));
    const double energy = std::sqrt(sumLeftSquared_ * sumRightSquared_);
    // Silence in either channel says nothing about the relation: call it 0.
    statistics.correlation = energy > 0.0 ? sumLeftRight_ / energy : 0.0;
    return statistics;
}

LevelStatistics measureFile(const std::string& path) {
    AudioInput input(path);
    LevelMeter meter;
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
        const LevelStatistics& s = row.statistics;
        std::snprintf(line, sizeof line, "%-*s  %10s  %10s  %12.3f  %14s\n", width,
                      row.name.c_str(), formatDecibels(s.peakDbfs).c_str(),
                      formatDecibels(s.rmsDbfs).c_str(), s.correlation,
                      formatDecibels(s.monoRmsDbfs).c_str());
        table += line;
    }
    return table;
}

}  // namespace aurelune::cli
