#include "cli/chain_latency.h"

#include "settings/number_text.h"
#include "settings/profile.h"

namespace aurelune::cli {
namespace {

// Values of delay of the two spectral stages (the third stage has none).
constexpr long long kStereoProcessingValues = 4096;  // its processed path
constexpr long long kStereoBypassValues = 2048;      // "ALWAYS DELAY" while off
constexpr long long kMultibandValues = 4096;         // either way

// A switch as the plug-in reads it: absent or empty keeps the default.
bool readSwitch(const char* section, const char* key, bool byDefault, const std::string& path) {
    char text[profile::kValueCapacity];
    profile::readText(section, key, "", text, profile::kValueCapacity, path.c_str());
    return text[0] == '\0' ? byDefault : parseFlag(text) != 0;
}

}  // namespace

std::string settingsFileInForce(const std::string& preset) {
    return preset.empty() ? profile::settingsPath() : preset;
}

long long chainLatencyFrames(const std::string& settingsFile) {
    const bool stereoEnabled = readSwitch("Stereo", "Enabled", true, settingsFile);
    const bool stereoDelay = readSwitch("Stereo", "Delay enabled", true, settingsFile);
    const bool multiEnabled = readSwitch("Multiband Compressor", "Enabled", true, settingsFile);
    const bool multiDelay = readSwitch("Multiband Compressor", "Delay enabled", true, settingsFile);
    long long values = 0;
    if (stereoEnabled)
        values += kStereoProcessingValues;
    else if (stereoDelay)
        values += kStereoBypassValues;
    if (multiEnabled || multiDelay) values += kMultibandValues;
    return values / 2;
}

}  // namespace aurelune::cli
