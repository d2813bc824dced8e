#include "cli/hosting/chain_latency.h"

#include "cli/settings_files/settings_file_errors.h"
#include "engine/chain.h"
#include "settings/processor_settings.h"
#include "settings/profile.h"
#include "settings/settings_file.h"

namespace aurelune::cli {

std::string settingsFileInForce(const std::string& preset) {
    return preset.empty() ? profile::settingsPath() : preset;
}

long long chainLatencyFrames(const std::string& preset) {
    // Read as the plug-in's init reads it: the defaults, then the file.
    const std::string path = settingsFileInForce(preset);
    ProcessorSettings settings;
    requireSettingsRead(preset, path, loadSettings(settings, path.c_str()));
    return chainLatency(settings) / 2;
}

}  // namespace aurelune::cli
