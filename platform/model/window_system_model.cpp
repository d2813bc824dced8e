// The window-system operations answered by the in-memory control model (see
// control_model.h for what each control does and how threads meet).

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/model/model_window.h"
#include "ui/dialog_template.h"
#include "ui/window_messages.h"
#include "ui/window_system.h"

namespace aurelune::ws {

using model::detail::ControlState;
using model::detail::findWindow;
using model::detail::ModelWindow;
using model::detail::WindowPointer;

namespace {

// The control that takes the focus first: the first visible, enabled tab
// stop in template order. A dialog passes its handle with the init-dialog
// message.
std::intptr_t firstFocusHandle(const ModelWindow& window) {
    for (const ControlState& control : window.controls) {
        if (ui::hasTabStop(control.layout->kind) && control.visible && control.enabled) {
            return ModelWindow::itemHandle(control);
        }
    }
    return 0;
}

}  // namespace

Window createDialog(Instance, int templateId, Window owner, DialogProcedure procedure,
                    std::intptr_t parameter) {
    const ui::DialogTemplate* dialog = model::detail::dialogTemplate(templateId);
    if (dialog == nullptr) return nullptr;

    auto window = std::make_shared<ModelWindow>();
    window->owner = owner;
    window->templateId = templateId;
    window->dialog = dialog;
    window->parameter = parameter;
    window->procedure = procedure;
    window->thread = std::this_thread::get_id();
    window->controls.reserve(dialog->controlCount);
    for (std::size_t i = 0; i < dialog->controlCount; ++i) window->controls.emplace_back(dialog->controls[i]);

    // Locked before it is listed: no request from elsewhere reaches the
    // window before its procedure has seen the init-dialog message.
    std::lock_guard<std::recursive_mutex> guard(window->lock);
    Window handle = model::detail::registerWindow(window);
    window->deliver(msg::kInitDialog, static_cast<std::uintptr_t>(firstFocusHandle(*window)),
                    parameter);
    // A procedure that destroyed its window during init leaves no window.
    return window->alive.load() ? handle : nullptr;
}

void showWindow(Window handle) {
    WindowPointer window = findWindow(handle);
    if (!window) return;
    {
        std::lock_guard<std::recursive_mutex> guard(window->lock);
        if (!window->alive.load()) return;
        window->visible = true;
    }
    if (const model::WindowObserver* observer = model::detail::windowObserver())
        observer->shown(handle);
}

void destroyWindow(Window handle) {
    WindowPointer window = findWindow(handle);
    if (!window) return;
    {
        std::lock_guard<std::recursive_mutex> guard(window->lock);
        if (!window->alive.load() || window->destroying) return;
        window->destroying = true;
        window->deliver(msg::kDestroy, 0, 0);
        window->visible = false;
        window->alive.store(false);
    }
    model::detail::unregisterWindow(handle);
    if (const model::WindowObserver* observer = model::detail::windowObserver())
        observer->destroyed(handle);
}

// No screen to put a box on: the caption, a blank line and the text go to
// standard output, and the "user" closes the box at once.
void messageBox(Window, const char* text, const char* caption) {
    std::printf("%s\n\n%s", caption != nullptr ? caption : "", text != nullptr ? text : "");
    std::fflush(stdout);
}

std::intptr_t sendItemMessage(Window handle, int id, unsigned message, std::uintptr_t first,
                              std::intptr_t second) {
    WindowPointer window = findWindow(handle);
    if (!window) return 0;
    std::lock_guard<std::recursive_mutex> guard(window->lock);
    if (!window->alive.load()) return 0;
    ControlState* control = window->control(id);
    if (control == nullptr) return 0;
    control->log.record(message, first, second, nullptr);
    return model::detail::answerControlMessage(*control, message, first, second);
}

void setItemText(Window handle, int id, const char* text) {
    WindowPointer window = findWindow(handle);
    if (!window) return;
    std::lock_guard<std::recursive_mutex> guard(window->lock);
    if (!window->alive.load()) return;
    ControlState* control = window->control(id);
    if (control == nullptr) return;
    const char* shown = text != nullptr ? text : "";
    control->log.record(msg::kSetText, 0, 0, shown);
    control->text.assign(shown);
}

}  // namespace aurelune::ws
