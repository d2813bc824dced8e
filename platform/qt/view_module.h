#pragma once
// The Qt view as a module of its own (dsp_aurelune_qt.so, next to the
// plug-in): a player that runs no Qt application never maps Qt at all, and
// one that does gets the module loaded the first time the window is shown.
//
// The control model stays in the plug-in. The module reaches it only through
// the table below, which the plug-in hands over when it attaches the view,
// and answers with the observer the model then tells about shown and
// destroyed windows. Plug-in and module are built together; the version
// keeps a module left over from another build from being used.

#include <optional>
#include <vector>

#include "platform/model/control_model.h"
#include "ui/window_system.h"

namespace aurelune::qtview {

// The model operations the view uses, each with the meaning it has in
// platform/model/control_model.h.
struct ModelAccess {
    std::optional<model::WindowSnapshot> (*windowSnapshot)(ws::Window window);
    std::vector<model::ControlSnapshot> (*controlSnapshots)(ws::Window window);
    bool (*moveSlider)(ws::Window window, int id, int position, model::ScrollCode code);
    bool (*scrollSlider)(ws::Window window, int id, model::ScrollCode code);
    bool (*clickCheckBox)(ws::Window window, int id);
    bool (*clickPushButton)(ws::Window window, int id);
    bool (*pressKey)(ws::Window window, model::DialogKey key);
};

// Raised whenever ModelAccess or the observer's meaning changes.
constexpr int kViewModuleVersion = 2;  // 2: WindowSnapshot names its frame

constexpr const char* kViewModuleFileName = "dsp_aurelune_qt.so";

// The module's one export. Keeps `access` (which must outlive the module's
// use) and returns the view's observer, or null when the version differs.
#define AURELUNE_QT_VIEW_ENTRY_NAME "aureluneAttachQtView"
using ViewModuleEntry = const model::WindowObserver* (*)(const ModelAccess* access, int version);

}  // namespace aurelune::qtview
