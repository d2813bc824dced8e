#include "cli/hosting/sound_processor.h"

#include <string>

#include "cli/base/cli_error.h"
#include "cli/hosting/chain_latency.h"
#include "cli/hosting/engine_processor.h"
#include "cli/hosting/plugin_processor.h"
#include "engine/chain.h"

namespace aurelune::cli {

std::unique_ptr<SoundProcessor> openSoundProcessor(const ProcessorOptions& options) {
    if (!options.pluginPath.empty())
        return std::make_unique<PluginProcessor>(options.pluginPath, options.moduleIndex,
                                                 options.settingsPath);
    // The engine sounds as either of the plug-in's modules (0 and 1 differ
    // only in the window, which a file run has not).
    if (options.moduleIndex != 0 && options.moduleIndex != 1)
        throw UsageError("the plug-in has no module " + std::to_string(options.moduleIndex) +
                       " (see 'aurelune info')");
    auto engine = std::make_unique<EngineProcessor>(settingsFileInForce(options.settingsPath),
                                                    !options.settingsPath.empty());
    if (options.limit) {
        // --true-peak and --loudness: the delivery limiter on at the ceiling
        // asked for, whatever the settings file says of it. The file's gain
        // stays, unless the run chooses its own (--loudness).
        DeliverySettings& delivery = engine->chain().settings().delivery;
        delivery.limiterEnabled = 1;
        delivery.ceiling = options.ceilingDbtp;
        if (options.runSetsGain) delivery.gain = 0.0;
    }
    return engine;
}

}  // namespace aurelune::cli
