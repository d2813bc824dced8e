#include "cli/hosting/gain_search.h"

#include <algorithm>
#include <cmath>

namespace aurelune::cli {
namespace {

double clampGain(double gain) {
    return std::clamp(gain, -GainSearch::kLargestGain, GainSearch::kLargestGain);
}

}  // namespace

GainSearch::GainSearch(double targetLufs, double unlimitedLufs, bool atAnyCost, std::optional<double> firstGain)
    : target_(targetLufs),
      atAnyCost_(atAnyCost),
      next_(clampGain(firstGain ? *firstGain : targetLufs - unlimitedLufs)),
      lastLufs_(unlimitedLufs),
      bestGain_(next_),
      bestLufs_(unlimitedLufs) {}

bool GainSearch::reached(double lufs) {
    if (done_) return false;
    const double gain = next_;
    ++tries_;
    const double error = target_ - lufs;

    // Above every try kept, a step up from the loudest one short of the
    // target must buy its worth in loudness: kLeastWorth LU a dB, or the
    // target within kFinestStep dB (a shorter step's slope carried on to
    // it).
    const double step = gain - floorGain_;
    const double rise = lufs - floorLufs_;
    const bool worth = rise >= kLeastWorth * step ||
                       (step <= kFinestStep && floorLufs_ + rise / step * kFinestStep >= target_ - kAim);
    const bool pastBound = !atAnyCost_ && haveFloor_ && gain > highestKept_ && !worth;
    bool best = false;
    if (pastBound) {
        roof_ = std::min(roof_, gain);
    } else {
        if (std::fabs(error) < bestError_) {
            bestError_ = std::fabs(error);
            bestGain_ = gain;
            bestLufs_ = lufs;
            best = true;
        }
        highestKept_ = std::max(highestKept_, gain);
        if (lufs < target_ && (!haveFloor_ || gain > floorGain_)) {
            haveFloor_ = true;
            floorGain_ = gain;
            floorLufs_ = lufs;
        }
        if (std::fabs(error) <= kAim) {
            done_ = true;
            return best;
        }
    }

    // The secant on the last two tries (the first against the unlimited
    // loudness at no gain); a slope the limiter has bent out of shape is
    // taken as 1.
    const double slope = (lufs - lastLufs_) / (gain - lastGain_);
    double next = gain + error;
    if (std::isfinite(slope) && slope > 0.05 && slope < 2.0) next = gain + error / slope;
    lastGain_ = gain;
    lastLufs_ = lufs;
    if (!atAnyCost_ && haveFloor_) {
        next = std::min(next, floorGain_ + kLargestStepUp);
        if (roof_ < kInfinity) {
            // Between the loudest try kept and the lowest past the bound.
            if (roof_ - floorGain_ <= kFinestStep) {
                done_ = true;
                return best;
            }
            if (!(next > floorGain_ && next < roof_)) next = (floorGain_ + roof_) / 2.0;
        }
    }
    next = clampGain(next);
    if (next == gain || tries_ >= kMostTries) done_ = true;
    next_ = next;
    return best;
}

}  // namespace aurelune::cli
