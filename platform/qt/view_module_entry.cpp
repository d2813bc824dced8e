// The view module's side of the attachment: the one export, and the model
// operations the view calls, passed on to the plug-in's control model through
// the table it handed over. Only the module is built with this file; a
// program that links the view in directly calls the model itself.

#include <atomic>

#include "platform/model/control_model.h"
#include "platform/qt/view_bridge.h"
#include "platform/qt/view_module.h"

namespace aurelune {

namespace qtview {
namespace {

// Set once, at attachment, before the plug-in installs the observer that
// leads to any of the calls below.
std::atomic<const ModelAccess*> attachedModel{nullptr};

const ModelAccess& plugin() { return *attachedModel.load(std::memory_order_acquire); }

}  // namespace
}  // namespace qtview

namespace model {

std::optional<WindowSnapshot> windowSnapshot(ws::Window window) {
    return qtview::plugin().windowSnapshot(window);
}

std::vector<ControlSnapshot> controlSnapshots(ws::Window window) {
    return qtview::plugin().controlSnapshots(window);
}

bool moveSlider(ws::Window window, int id, int position, ScrollCode code) {
    return qtview::plugin().moveSlider(window, id, position, code);
}

bool scrollSlider(ws::Window window, int id, ScrollCode code) {
    return qtview::plugin().scrollSlider(window, id, code);
}

bool clickCheckBox(ws::Window window, int id) { return qtview::plugin().clickCheckBox(window, id); }

bool clickPushButton(ws::Window window, int id) {
    return qtview::plugin().clickPushButton(window, id);
}

bool pressKey(ws::Window window, DialogKey key) { return qtview::plugin().pressKey(window, key); }

}  // namespace model
}  // namespace aurelune

extern "C" __attribute__((visibility("default"))) const aurelune::model::WindowObserver*
aureluneAttachQtView(const aurelune::qtview::ModelAccess* access, int version) {
    using namespace aurelune::qtview;
    if (access == nullptr || version != kViewModuleVersion) return nullptr;
    attachedModel.store(access, std::memory_order_release);
    return &viewObserver();
}
