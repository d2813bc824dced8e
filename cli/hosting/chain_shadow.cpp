#include "cli/hosting/chain_shadow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/chain.h"
#include "settings/settings_file.h"

namespace aurelune::cli {
namespace {

// 20 log10(gain / resting); a gain of 0 (all taken) is -infinity.
double decibelsBelow(double gain, double resting) {
    if (!(gain > 0.0) || !(resting > 0.0)) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(gain / resting);
}

}  // namespace

ChainShadow::ChainShadow(int channels, const std::string& settingsFile)
    : channels_(channels), chain_(std::make_unique<Chain>()) {
    loadSettings(chain_->settings(), settingsFile.c_str());
    // The stereo statistics feed only the window's meters; the sound is the
    // same without them.
    chain_->measureStereoImage(false);
}

ChainShadow::~ChainShadow() = default;

void ChainShadow::process(const int16_t* block, int frames) {
    const std::size_t values = static_cast<std::size_t>(frames) * channels_;
    if (result_.size() < values) result_.resize(values);
    std::copy(block, block + values, result_.begin());
    chain_->process(result_.data(), frames, channels_);
    frames_ = frames;
}

GainSnapshot ChainShadow::gains() const {
    const MeterValues meters = chain_->meters();
    GainSnapshot snapshot{};
    for (int band = 0; band < kPictureBands; ++band) {
        // Band slots 1 ... 8 are the bands; slot 0 carries nothing.
        const int slot = band + 1;
        snapshot.bandGainDb[band][0] =
            decibelsBelow(meters.bandGain[slot].left, meters.bandTargetGain[slot]);
        snapshot.bandGainDb[band][1] =
            decibelsBelow(meters.bandGain[slot].right, meters.bandTargetGain[slot]);
    }
    snapshot.wideBandGainDb = decibelsBelow(meters.singleGain, chain_->settings().singleMaximumVolume);
    return snapshot;
}

bool ChainShadow::matches(const int16_t* block, int frames) const {
    if (frames > frames_) return false;
    return std::equal(block, block + static_cast<std::size_t>(frames) * channels_, result_.begin());
}

}  // namespace aurelune::cli
