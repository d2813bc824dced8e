#include "cli/analysis/analysis_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace aurelune::cli {
namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

GainSnapshot lowerOf(const GainSnapshot& a, const GainSnapshot& b) {
    GainSnapshot result;
    for (int band = 0; band < kPictureBands; ++band)
        for (int channel = 0; channel < 2; ++channel)
            result.bandGainDb[band][channel] =
                std::min(a.bandGainDb[band][channel], b.bandGainDb[band][channel]);
    result.wideBandGainDb = std::min(a.wideBandGainDb, b.wideBandGainDb);
    result.limiterGainDb = std::isnan(a.limiterGainDb) ? b.limiterGainDb
                           : std::isnan(b.limiterGainDb) ? a.limiterGainDb
                                                         : std::min(a.limiterGainDb, b.limiterGainDb);
    return result;
}

}  // namespace

void AnalysisTimeline::Side::add(const LoudnessStep& step) {
    shortTermPower += !std::isfinite(step.shortTermLufs) ? 0.0 : std::pow(10.0, step.shortTermLufs / 10.0);
    ++steps;
    sumLeftSquared += step.sumLeftSquared;
    sumRightSquared += step.sumRightSquared;
    sumLeftRight += step.sumLeftRight;
}

void AnalysisTimeline::Side::merge(const Side& other) {
    shortTermPower += other.shortTermPower;
    steps += other.steps;
    sumLeftSquared += other.sumLeftSquared;
    sumRightSquared += other.sumRightSquared;
    sumLeftRight += other.sumLeftRight;
}

void AnalysisTimeline::Point::merge(const Point& other) {
    input.merge(other.input);
    output.merge(other.output);
    outputFullScale += other.outputFullScale;
    if (other.hasGains) lowest = hasGains ? lowerOf(lowest, other.lowest) : other.lowest;
    hasGains = hasGains || other.hasGains;
    if (other.hasLimiter)
        limiterGainDb = hasLimiter ? std::min(limiterGainDb, other.limiterGainDb) : other.limiterGainDb;
    hasLimiter = hasLimiter || other.hasLimiter;
}

AnalysisTimeline::AnalysisTimeline(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 2)) {
    points_.reserve(capacity_);
}

AnalysisTimeline::Point& AnalysisTimeline::at(long long step) {
    while (step / stepsPerPoint_ >= static_cast<long long>(capacity_)) {
        // Pairs become one point covering twice the time.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < points_.size(); i += 2, ++kept) {
            Point merged = points_[i];
            if (i + 1 < points_.size()) merged.merge(points_[i + 1]);
            points_[kept] = merged;
        }
        points_.resize(kept);
        stepsPerPoint_ *= 2;
    }
    const std::size_t index = static_cast<std::size_t>(step / stepsPerPoint_);
    if (index >= points_.size()) points_.resize(index + 1);
    return points_[index];
}

void AnalysisTimeline::input(const LoudnessStep& step) { at(step.index).input.add(step); }

void AnalysisTimeline::output(const LoudnessStep& step) {
    Point& point = at(step.index);
    point.output.add(step);
    point.outputFullScale += step.fullScaleSamples;
}

void AnalysisTimeline::gains(long long step, const GainSnapshot& snapshot) {
    Point point;
    point.hasGains = true;
    point.lowest = snapshot;
    if (!std::isnan(snapshot.limiterGainDb)) {
        point.hasLimiter = true;
        point.limiterGainDb = snapshot.limiterGainDb;
    }
    at(step).merge(point);
}

void AnalysisTimeline::limiter(long long step, double gainDb) {
    Point point;
    point.hasLimiter = true;
    point.limiterGainDb = gainDb;
    at(step).merge(point);
}

GainPicture AnalysisTimeline::picture() const {
    GainPicture picture;
    picture.secondsPerPoint = 0.1 * static_cast<double>(stepsPerPoint_);
    const auto loudness = [](const Side& side) {
        if (side.steps == 0) return kNotANumber;
        const double power = side.shortTermPower / side.steps;
        return power > 0.0 ? 10.0 * std::log10(power) : -std::numeric_limits<double>::infinity();
    };
    const auto correlation = [](const Side& side) {
        const double energy = std::sqrt(side.sumLeftSquared * side.sumRightSquared);
        return energy > 0.0 ? side.sumLeftRight / energy : kNotANumber;
    };
    for (const Point& point : points_) {
        picture.inputShortTermLufs.push_back(loudness(point.input));
        picture.outputShortTermLufs.push_back(loudness(point.output));
        picture.inputCorrelation.push_back(correlation(point.input));
        picture.outputCorrelation.push_back(correlation(point.output));
        picture.outputFullScale.push_back(point.outputFullScale);
        picture.hasGains = picture.hasGains || point.hasGains;
        for (int band = 0; band < kPictureBands; ++band)
            for (int channel = 0; channel < 2; ++channel)
                picture.bandGainDb[band][channel].push_back(
                    point.hasGains ? point.lowest.bandGainDb[band][channel] : kNotANumber);
        picture.wideBandGainDb.push_back(point.hasGains ? point.lowest.wideBandGainDb : kNotANumber);
        picture.hasLimiter = picture.hasLimiter || point.hasLimiter;
        picture.limiterGainDb.push_back(point.hasLimiter ? point.limiterGainDb : kNotANumber);
    }
    return picture;
}

}  // namespace aurelune::cli
