#pragma once
// The configuration window's dialog procedure and the two-way mapping between
// its controls and a settings record (the player chain's, for the procedure).
//
// Sliders are trackbars with integer positions 0 ... trunc(100 * s). Vertical
// sliders are inverted (largest value at the top, position 0). The "shown
// value" u of a slider is what its position and label display; a per-slider
// cache of u keeps a scroll message from re-sending sliders that did not move.
// Attack speeds use a cube-law scale: position p stands for
// v = 1/t^3 - 1/s^3 with t = p/100, capped at 0.999999.
//
// Every scroll message re-reads every control, shows again whatever changed,
// and saves the settings file. Check boxes toggle themselves; the pipeline
// reads them every block and this code reads them with the sliders.

#include <cstdint>

#include "host/entry_attributes.h"
#include "settings/processor_settings.h"
#include "ui/window_caches.h"
#include "ui/window_system.h"

namespace aurelune {

constexpr int noLabelId = 1074;  // the hidden static: "this slider has no label"

AURELUNE_ENTRY std::intptr_t configurationDialogProc(ws::Window window, unsigned message,
                                                     std::uintptr_t first, std::intptr_t second);

// Shows every value of `settings` that changed since `shownValues` last saw
// it, then saves the settings file.
void syncControls(ws::Window window, const ProcessorSettings& settings, double* shownValues);
// Reads every control into `settings`, with its scale and limits.
void readControls(ws::Window window, ProcessorSettings& settings);

void syncSlider(ws::Window window, int sliderId, int labelId, double u, double s, bool inverted,
                const char* format, int m, double& shown);
void syncAttackSlider(ws::Window window, int sliderId, int labelId, double v, double s,
                      const char* format, int m, double& shown);
double readAttackSlider(ws::Window window, int sliderId, double s, double cap);

}  // namespace aurelune
