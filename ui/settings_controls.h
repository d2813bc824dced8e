#pragma once
// The two-way mapping between the configuration window's controls and a
// settings record, whoever owns the record: the player's chain (through the
// dialog procedure) or a plug-in window that speaks to its host through ports.
//
// Sliders are trackbars with integer positions 0 ... trunc(100 * s). Vertical
// sliders are inverted (largest value at the top, position 0). The "shown
// value" u of a slider is what its position and label display; a per-slider
// cache of u keeps a pass from re-sending sliders that did not move.
// Attack speeds use a cube-law scale: position p stands for
// v = 1/t^3 - 1/s^3 with t = p/100, capped at 0.999999.
// Check boxes toggle themselves; the pipeline reads them every block and
// readControls reads them with the sliders.

#include "settings/processor_settings.h"
#include "ui/window_system.h"

namespace aurelune {

constexpr int noLabelId = 1074;  // the hidden static: "this slider has no label"

// Shows every value of `settings` that changed since `shownValues` last saw
// it (kShownValueSlots doubles, -1 for "shown nothing yet").
void showSettings(ws::Window window, const ProcessorSettings& settings, double* shownValues);
// Reads every control into `settings`, with its scale and limits.
void readControls(ws::Window window, ProcessorSettings& settings);

void syncSlider(ws::Window window, int sliderId, int labelId, double u, double s, bool inverted,
                const char* format, int m, double& shown);
void syncAttackSlider(ws::Window window, int sliderId, int labelId, double v, double s,
                      const char* format, int m, double& shown);
double readAttackSlider(ws::Window window, int sliderId, double s, double cap);

}  // namespace aurelune
