#pragma once
// The configuration window's dialog procedure over the player chain's
// settings record. The controls' mapping to and from a record is in
// ui/settings_controls.h. Every scroll message re-reads every control, shows
// again whatever changed, and saves the settings file.

#include <cstdint>

#include "host/entry_attributes.h"
#include "settings/processor_settings.h"
#include "ui/settings_controls.h"
#include "ui/window_caches.h"
#include "ui/window_system.h"

namespace aurelune {

AURELUNE_ENTRY std::intptr_t configurationDialogProc(ws::Window window, unsigned message,
                                                     std::uintptr_t first, std::intptr_t second);

// Shows every value of `settings` that changed since `shownValues` last saw
// it, then saves the settings file.
void syncControls(ws::Window window, const ProcessorSettings& settings, double* shownValues);

}  // namespace aurelune
