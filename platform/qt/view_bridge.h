#pragma once
// The observer that puts a ConfigurationView on screen for every model
// window that is shown and takes it away when the window is destroyed (see
// view_bridge.cpp). Installed by whoever brings the view into the process:
// the view module when the plug-in attaches it, or a program that links the
// view in directly.

#include "platform/model/control_model.h"

namespace aurelune::qtview {

const model::WindowObserver& viewObserver();

}  // namespace aurelune::qtview
