#include "ui/dialog_template.h"

namespace aurelune::ui {

namespace {

// Every addressed id names one control only, or a request could reach the
// wrong one.
constexpr bool idsAreUnique() {
    for (std::size_t i = 0; i < kDialogControlCount; ++i) {
        int id = kDialogControls[i].id;
        if (id == kNoControlId) continue;
        for (std::size_t j = i + 1; j < kDialogControlCount; ++j) {
            if (kDialogControls[j].id == id) return false;
        }
    }
    return true;
}
static_assert(idsAreUnique(), "control ids of the configuration window repeat");

// Every control lies inside the client area.
constexpr bool controlsFitTheFrame() {
    for (const ControlTemplate& control : kDialogControls) {
        if (control.x < 0 || control.y < 0 || control.x + control.width > kDialogFrame.width ||
            control.y + control.height > kDialogFrame.height) {
            return false;
        }
    }
    return true;
}
static_assert(controlsFitTheFrame(), "a control lies outside the configuration window");

}  // namespace

const ControlTemplate* findControl(int id) {
    int index = controlIndex(id);
    return index < 0 ? nullptr : &kDialogControls[index];
}

}  // namespace aurelune::ui
