#include "cli/hosting/chain_latency.h"

#include "engine/chain.h"
#include "settings/processor_settings.h"
#include "settings/profile.h"
#include "settings/settings_file.h"

namespace aurelune::cli {

std::string settingsFileInForce(const std::string& preset) {
    return preset.empty() ? profile::settingsPath() : preset;
}

long long chainLatencyFrames(const std::string& settingsFile) {
    // Read as the plug-in's init reads it: the defaults, then the file.
    ProcessorSettings settings;
    loadSettings(settings, settingsFile.c_str());
    return chainLatency(settings) / 2;
}

}  // namespace aurelune::cli
