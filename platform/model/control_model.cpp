// The model's own interface: looking into windows and acting as the user.

#include "platform/model/control_model.h"

#include <mutex>

#include "platform/model/model_window.h"
#include "ui/window_messages.h"

namespace aurelune::model {

using detail::ControlState;
using detail::ModelWindow;
using detail::WindowPointer;

namespace {

// Runs action(window) under the window's lock if the window is open;
// otherwise gives fallback.
template <typename Result, typename Action>
Result withOpenWindow(ws::Window handle, Result fallback, Action action) {
    WindowPointer window = detail::findWindow(handle);
    if (!window) return fallback;
    std::lock_guard<std::recursive_mutex> guard(window->lock);
    if (!window->alive.load()) return fallback;
    return action(*window);
}

ControlSnapshot snapshotOf(const ControlState& control) {
    return ControlSnapshot{control.layout,   control.rangeMin,      control.rangeMax,
                           control.position, control.tickFrequency, control.checkState,
                           control.text,     control.visible,       control.enabled};
}

// A control the user can reach: of the kind asked for, shown and enabled.
ControlState* reachable(ModelWindow& window, int id, bool (*isKind)(ui::ControlKind)) {
    ControlState* control = window.control(id);
    if (control == nullptr || !isKind(control->layout->kind) || !control->visible ||
        !control->enabled) {
        return nullptr;
    }
    return control;
}

bool isSlider(ui::ControlKind kind) { return ui::controlClass(kind) == ui::ControlClass::Trackbar; }
bool isCheckBox(ui::ControlKind kind) { return kind == ui::ControlKind::CheckBox; }
bool isPushButton(ui::ControlKind kind) { return kind == ui::ControlKind::PushButton; }

constexpr std::uintptr_t kButtonClicked = 0;  // BN_CLICKED, high word of a command
constexpr std::uintptr_t kOkId = 1;           // IDOK: Enter
constexpr std::uintptr_t kCancelId = 2;       // IDCANCEL: Escape

std::uintptr_t commandArgument(std::uintptr_t id, std::uintptr_t code) {
    return (id & 0xFFFFu) | (code << 16);
}

void sendScroll(ModelWindow& window, const ControlState& control, ScrollCode code) {
    std::uintptr_t first = static_cast<std::uintptr_t>(code);
    if (code == ScrollCode::ThumbTrack || code == ScrollCode::ThumbPosition) {
        first |= (static_cast<std::uintptr_t>(control.position) & 0xFFFFu) << 16;
    }
    unsigned message = ui::isVertical(control.layout->kind) ? msg::kVScroll : msg::kHScroll;
    window.deliver(message, first, ModelWindow::itemHandle(control));
}

}  // namespace

std::vector<ws::Window> openWindows() { return detail::registeredWindows(); }

std::optional<WindowSnapshot> windowSnapshot(ws::Window handle) {
    return withOpenWindow(handle, std::optional<WindowSnapshot>{}, [](ModelWindow& window) {
        return std::optional<WindowSnapshot>{WindowSnapshot{window.templateId, window.dialog->frame, window.owner,
                                                            window.parameter, window.visible, window.thread}};
    });
}

std::optional<ControlSnapshot> controlSnapshot(ws::Window handle, int id) {
    return withOpenWindow(handle, std::optional<ControlSnapshot>{}, [id](ModelWindow& window) {
        ControlState* control = window.control(id);
        if (control == nullptr) return std::optional<ControlSnapshot>{};
        return std::optional<ControlSnapshot>{snapshotOf(*control)};
    });
}

std::vector<ControlSnapshot> controlSnapshots(ws::Window handle) {
    return withOpenWindow(handle, std::vector<ControlSnapshot>{}, [](ModelWindow& window) {
        std::vector<ControlSnapshot> out;
        out.reserve(window.controls.size());
        for (const ControlState& control : window.controls) out.push_back(snapshotOf(control));
        return out;
    });
}

std::intptr_t itemHandle(ws::Window handle, int id) {
    return withOpenWindow(handle, std::intptr_t{0}, [id](ModelWindow& window) {
        ControlState* control = window.control(id);
        return control == nullptr ? std::intptr_t{0} : ModelWindow::itemHandle(*control);
    });
}

std::vector<LoggedMessage> messageLog(ws::Window handle, int id) {
    return withOpenWindow(handle, std::vector<LoggedMessage>{}, [id](ModelWindow& window) {
        ControlState* control = window.control(id);
        return control == nullptr ? std::vector<LoggedMessage>{} : control->log.entries();
    });
}

void clearMessageLog(ws::Window handle, int id) {
    withOpenWindow(handle, false, [id](ModelWindow& window) {
        ControlState* control = window.control(id);
        if (control != nullptr) control->log.clear();
        return true;
    });
}

void clearMessageLogs(ws::Window handle) {
    withOpenWindow(handle, false, [](ModelWindow& window) {
        for (ControlState& control : window.controls) control.log.clear();
        return true;
    });
}

bool moveSlider(ws::Window handle, int id, int position, ScrollCode code) {
    return withOpenWindow(handle, false, [&](ModelWindow& window) {
        ControlState* slider = reachable(window, id, isSlider);
        if (slider == nullptr) return false;
        slider->position = position;
        if (slider->position > slider->rangeMax) slider->position = slider->rangeMax;
        if (slider->position < slider->rangeMin) slider->position = slider->rangeMin;
        sendScroll(window, *slider, code);
        return true;
    });
}

bool scrollSlider(ws::Window handle, int id, ScrollCode code) {
    return withOpenWindow(handle, false, [&](ModelWindow& window) {
        ControlState* slider = reachable(window, id, isSlider);
        if (slider == nullptr) return false;
        sendScroll(window, *slider, code);
        return true;
    });
}

bool clickCheckBox(ws::Window handle, int id) {
    return withOpenWindow(handle, false, [id](ModelWindow& window) {
        ControlState* box = reachable(window, id, isCheckBox);
        if (box == nullptr) return false;
        box->checkState = box->checkState == 1 ? 0 : 1;
        window.deliver(msg::kCommand,
                       commandArgument(static_cast<std::uintptr_t>(id), kButtonClicked),
                       ModelWindow::itemHandle(*box));
        return true;
    });
}

bool clickPushButton(ws::Window handle, int id) {
    return withOpenWindow(handle, false, [id](ModelWindow& window) {
        ControlState* button = reachable(window, id, isPushButton);
        if (button == nullptr) return false;
        window.deliver(msg::kCommand,
                       commandArgument(static_cast<std::uintptr_t>(id), kButtonClicked),
                       ModelWindow::itemHandle(*button));
        return true;
    });
}

bool pressKey(ws::Window handle, DialogKey key) {
    return withOpenWindow(handle, false, [key](ModelWindow& window) {
        std::uintptr_t id = key == DialogKey::Enter ? kOkId : kCancelId;
        window.deliver(msg::kCommand, commandArgument(id, kButtonClicked), 0);
        return true;
    });
}

bool setControlVisible(ws::Window handle, int id, bool visible) {
    return withOpenWindow(handle, false, [id, visible](ModelWindow& window) {
        ControlState* control = window.control(id);
        if (control == nullptr) return false;
        control->visible = visible;
        return true;
    });
}

std::intptr_t sendMessage(ws::Window handle, unsigned message, std::uintptr_t first,
                          std::intptr_t second) {
    return withOpenWindow(handle, std::intptr_t{0}, [&](ModelWindow& window) {
        return window.deliver(message, first, second);
    });
}

}  // namespace aurelune::model
