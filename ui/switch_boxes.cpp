/*
 * Links each check box to its settings flag in one table, so a single loop can copy the window's
 * state into any settings record.
 */
#include "ui/switch_boxes.h"

#include "ui/control_map.h"
#include "ui/window_messages.h"

namespace aurelune {

using namespace controls;

// The member pointers name a flag without a record; readSwitchBoxes supplies the record.
const SwitchBox kSwitchBoxes[8] = {
    {kStereoEnabledBox, &ProcessorSettings::stereoEnabled},
    {kStereoDifferenceBox, &ProcessorSettings::stereoDifference},
    {kStereoDelayBox, &ProcessorSettings::stereoDelayEnabled},
    {kSingleEnabledBox, &ProcessorSettings::singleEnabled},
    {kSingleDifferenceBox, &ProcessorSettings::singleDifference},
    {kMultiEnabledBox, &ProcessorSettings::multiEnabled},
    {kMultiDifferenceBox, &ProcessorSettings::multiDifference},
    {kMultiDelayBox, &ProcessorSettings::multiDelayEnabled},
};

void readSwitchBoxes(ws::Window window, ProcessorSettings& settings) {
    for (const SwitchBox& box : kSwitchBoxes) {
        // Button state 2 means indeterminate, so a plain nonzero test would count it as checked.
        const bool checked = ws::sendItemMessage(window, box.id, msg::kButtonGetCheck, 0, 0) == 1;
        settings.*box.flag = checked ? 1 : 0;
    }
}

}  // namespace aurelune
