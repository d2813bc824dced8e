#include "cli/hosting/plugin_processor.h"

#include "cli/hosting/chain_latency.h"

namespace aurelune::cli {

PluginProcessor::PluginProcessor(const std::string& path, int moduleIndex, std::string settingsPath)
    : library_(path), moduleIndex_(moduleIndex), settingsPath_(std::move(settingsPath)) {
    library_.requireInterfaceVersion();
    findModule(library_, moduleIndex_);
}

long long PluginProcessor::latencyFrames() const {
    return chainLatencyFrames(settingsPath_);
}

void PluginProcessor::start(int channels, int sampleRate) {
    channels_ = channels;
    sampleRate_ = sampleRate;
    // The preset is in place before init reads it and goes only after quit.
    if (!settingsPath_.empty()) settings_.emplace(settingsPath_);
    module_.emplace(library_, moduleIndex_);
}

int PluginProcessor::process(std::int16_t* block, int frames) {
    return module_->process(block, frames, channels_, sampleRate_);
}

}  // namespace aurelune::cli
