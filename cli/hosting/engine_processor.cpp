#include "cli/hosting/engine_processor.h"

#include <cmath>
#include <limits>

#include "cli/settings_files/settings_file_errors.h"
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

EngineProcessor::EngineProcessor(const std::string& settingsFile, bool named)
    : chain_(std::make_unique<Chain>()) {
    // As a plug-in's init: the chain at its defaults, then the file.
    requireSettingsRead(named ? settingsFile : "", settingsFile,
                        loadSettings(chain_->settings(), settingsFile.c_str()));
    // The stereo statistics feed only a window's meters; the sound is the
    // same without them.
    chain_->measureStereoImage(false);
}

EngineProcessor::~EngineProcessor() = default;

long long EngineProcessor::latencyFrames() const { return chain_->latency() / 2; }

void EngineProcessor::start(int channels, int sampleRate) {
    channels_ = channels;
    // The delivery limiter's look-ahead and release are times.
    chain_->setSampleRate(sampleRate);
}

int EngineProcessor::process(std::int16_t* block, int frames) {
    // The delivery stage (--true-peak, or a settings file's [Delivery]) is
    // the chain's own last stage; its look-ahead is in latencyFrames().
    chain_->process(block, frames, channels_);
    return frames;
}

std::optional<GainSnapshot> EngineProcessor::gains() const { return gainSnapshotOf(*chain_); }

GainSnapshot gainSnapshotOf(const Chain& chain) {
    const MeterValues meters = chain.meters();
    GainSnapshot snapshot{};
    for (int band = 0; band < kMeteredBands; ++band) {
        // Band slots 1 ... 8 are the bands; slot 0 carries nothing.
        const int slot = band + 1;
        snapshot.bandGainDb[band][0] =
            decibelsBelow(meters.bandGain[slot].left, meters.bandTargetGain[slot]);
        snapshot.bandGainDb[band][1] =
            decibelsBelow(meters.bandGain[slot].right, meters.bandTargetGain[slot]);
    }
    snapshot.wideBandGainDb = decibelsBelow(meters.singleGain, chain.settings().singleMaximumVolume);
    if (chain.settings().delivery.limiterEnabled != 0)
        snapshot.limiterGainDb = decibelsBelow(meters.deliveryGain, 1.0);
    return snapshot;
}

}  // namespace aurelune::cli
