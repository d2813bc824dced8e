#include "cli/hosting/sound_processor.h"

#include <string>

#include "cli/commands/cli_error.h"
#include "cli/hosting/chain_latency.h"
#include "cli/hosting/engine_processor.h"
#include "cli/hosting/plugin_processor.h"
#include "engine/chain.h"

namespace aurelune::cli {

std::unique_ptr<SoundProcessor> openSoundProcessor(const CommandLine& line) {
    if (!line.pluginPath.empty())
        return std::make_unique<PluginProcessor>(line.pluginPath, line.moduleIndex, line.settingsPath);
    // The engine sounds as either of the plug-in's modules (0 and 1 differ
    // only in the window, which a file run has not).
    if (line.moduleIndex != 0 && line.moduleIndex != 1)
        throw UsageError("the plug-in has no module " + std::to_string(line.moduleIndex) +
                       " (see 'aurelune info')");
    auto engine = std::make_unique<EngineProcessor>(settingsFileInForce(line.settingsPath),
                                                    !line.settingsPath.empty());
    if (deliveryAsked(line)) {
        // --true-peak and --loudness: the delivery limiter on at the ceiling
        // asked for, whatever the settings file says of it.
        DeliverySettings& delivery = engine->chain().settings().delivery;
        delivery.limiterEnabled = 1;
        delivery.ceiling = line.truePeak;
        delivery.gain = 0.0;
    }
    return engine;
}

}  // namespace aurelune::cli
