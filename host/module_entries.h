#pragma once
// The records the host reads and the module entries they point to.
//
//   module 0 "DISPLAY ON":  init opens the configuration window, quit closes it
//   module 1 "DISPLAY OFF": no window
// Both load the settings file at init, share modifySamples, and show the
// about box as their configure entry. Every init returns 0.

#include <cstdint>

#include "host/entry_attributes.h"
#include "host/plugin_api.h"

namespace aurelune {

extern PluginHeader pluginHeader;
extern PluginModule pluginModules[2];

extern const char* const kAboutText;

AURELUNE_ENTRY PluginModule* getModule(std::int32_t index);
AURELUNE_ENTRY void showAbout(PluginModule* module);
AURELUNE_ENTRY std::int32_t initWithWindow(PluginModule* module);
AURELUNE_ENTRY std::int32_t initWithoutWindow(PluginModule* module);
AURELUNE_ENTRY void quitWithWindow(PluginModule* module);
AURELUNE_ENTRY void quitWithoutWindow(PluginModule* module);
AURELUNE_ENTRY std::int32_t modifySamplesEntry(PluginModule* module, std::int16_t* samples,
                                               std::int32_t sampleCount, std::int32_t bitsPerSample,
                                               std::int32_t channels, std::int32_t sampleRate);

}  // namespace aurelune
