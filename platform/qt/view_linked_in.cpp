// For programs that link the Qt view in directly, next to the control model
// (the window's tests): the view watches the model from the start, taking
// the place of the plug-in's loader of the view module.

#include "platform/model/control_model.h"
#include "platform/qt/view_bridge.h"

namespace aurelune::qtview {
namespace {

[[maybe_unused]] const bool viewInstalled = (model::setWindowObserver(&viewObserver()), true);

}  // namespace
}  // namespace aurelune::qtview
