#include "measurement/level_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace aurelune::measurement {
namespace {

constexpr double kFullScale = 32768.0;

double toDbfs(double level) {
    if (level <= 0.0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(level / kFullScale);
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

}  // namespace aurelune::measurement
