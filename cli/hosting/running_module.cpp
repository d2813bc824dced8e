#include "cli/hosting/running_module.h"

#include <string>

#include "cli/commands/cli_error.h"

namespace aurelune::cli {

PluginModule& findModule(const PluginLibrary& library, int index) {
    PluginModule* module = library.module(index);
    if (module == nullptr)
        throw CliError("the plug-in has no module " + std::to_string(index) +
                       " (see 'aurelune info')");
    return *module;
}

RunningModule::RunningModule(const PluginLibrary& library, int index)
    : module_(findModule(library, index)) {
    if (module_.init == nullptr || module_.modifySamples == nullptr || module_.quit == nullptr)
        throw CliError("module " + std::to_string(index) + " of the plug-in has no init, " +
                       "modifySamples or quit entry");
    module_.parentWindow = nullptr;
    module_.instance = library.handle();
    // Nothing to check: init has no failure to report.
    module_.init(&module_);
}

RunningModule::~RunningModule() { module_.quit(&module_); }

int RunningModule::process(int16_t* samples, int frames, int channels, int sampleRate) {
    const int32_t result =
        module_.modifySamples(&module_, samples, frames, 16, channels, sampleRate);
    if (result < 0 || result > frames)
        throw CliError("the plug-in returned " + std::to_string(result) +
                       " frames for a block of " + std::to_string(frames));
    return result;
}

}  // namespace aurelune::cli
