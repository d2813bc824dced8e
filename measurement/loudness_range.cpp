#include "measurement/loudness_range.h"

#include <algorithm>
#include <cmath>

namespace aurelune::measurement {
namespace {

constexpr double kAbsoluteGate = -70.0;  // LUFS
constexpr double kTop = 10.0;            // LUFS; louder values count in the top step
constexpr double kRelativeGate = -20.0;  // LU below the power mean
constexpr int kStepsPerLu = 100;
constexpr int kBins = static_cast<int>((kTop - kAbsoluteGate) * kStepsPerLu) + 1;

int binOf(double lufs) {
    if (lufs >= kTop) return kBins - 1;  // also +infinity, which lround cannot take
    const long bin = std::lround((lufs - kAbsoluteGate) * kStepsPerLu);
    return bin < 0 ? 0 : bin >= kBins ? kBins - 1 : static_cast<int>(bin);
}

}  // namespace

LoudnessRange::LoudnessRange() : counts_(kBins, 0) {}

void LoudnessRange::add(double shortTermLufs) {
    if (!(shortTermLufs >= kAbsoluteGate)) return;  // also -inf and NaN
    ++counts_[binOf(shortTermLufs)];
    powerSum_ += std::pow(10.0, shortTermLufs / 10.0);
    ++gated_;
}

std::optional<double> LoudnessRange::rangeLu() const {
    if (gated_ == 0) return std::nullopt;
    const double threshold = 10.0 * std::log10(powerSum_ / static_cast<double>(gated_)) + kRelativeGate;
    const int first = threshold > kAbsoluteGate ? binOf(threshold) : 0;
    long long kept = 0;
    for (int bin = first; bin < kBins; ++bin) kept += counts_[bin];
    if (kept == 0) return 0.0;
    // The percentile is the k-th smallest kept value with k = share x count,
    // rounded, as ffmpeg's ebur128 filter ranks them. (The reference code of
    // Tech 3342 takes the value at (count - 1) x share, rounded, from zero;
    // the two agree on long programme but can differ by an LU on a few
    // seconds of programme that changes level sharply.)
    const auto percentile = [&](double share) {
        const long long wanted = std::max(1LL, std::llround(share * static_cast<double>(kept)));
        long long seen = 0;
        for (int bin = first; bin < kBins; ++bin) {
            seen += counts_[bin];
            if (seen >= wanted) return bin;
        }
        return kBins - 1;
    };
    return static_cast<double>(percentile(0.95) - percentile(0.10)) / kStepsPerLu;
}

}  // namespace aurelune::measurement
