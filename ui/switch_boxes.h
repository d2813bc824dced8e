#pragma once
// The eight check boxes and the switch each one drives, in the order they are
// read every block and re-sent after every slider movement.

#include "settings/processor_settings.h"
#include "ui/window_system.h"

namespace aurelune {

struct SwitchBox {
    int id;
    SharedFlag ProcessorSettings::*flag;
};

extern const SwitchBox kSwitchBoxes[8];

// Each switch of `settings` becomes 1 when its box is checked and 0 for any
// other state (a window that is not there reads as unchecked).
void readSwitchBoxes(ws::Window window, ProcessorSettings& settings);

}  // namespace aurelune
