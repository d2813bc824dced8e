#include "platform/model/model_window.h"

#include <map>

#include "ui/window_messages.h"

namespace aurelune::model::detail {

namespace {

// Every open window of the process, by handle value. Handles count up from
// one serial number and are never reused, so a destroyed window's handle
// stays dead. Locked only briefly, never while waiting for a window's lock.
struct WindowRegistry {
    std::mutex lock;
    std::uintptr_t lastSerial = 0;
    std::map<std::uintptr_t, WindowPointer> windows;
};

WindowRegistry& registry() {
    static WindowRegistry instance;
    return instance;
}

// Set once by a view (or the loader of one) at load time, read by every show
// and destroy; a plain pointer, constant-initialised, so it is there before
// any static constructor runs.
std::atomic<const WindowObserver*> observerInstalled{nullptr};
static_assert(std::atomic<const WindowObserver*>::is_always_lock_free,
              "the observer is read without a lock");

// Control messages carry 32-bit integers in their pointer-sized arguments.
int asInt(std::uintptr_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }
int asInt(std::intptr_t value) { return static_cast<int>(static_cast<std::int32_t>(value)); }

// The position pulled into the range; if the ends cross, the minimum wins.
int limited(int position, int rangeMin, int rangeMax) {
    if (position > rangeMax) position = rangeMax;
    if (position < rangeMin) position = rangeMin;
    return position;
}

std::intptr_t answerTrackbar(ControlState& control, unsigned message, std::uintptr_t first,
                             std::intptr_t second) {
    switch (message) {
        case msg::kTrackbarGetPos: return control.position;
        case msg::kTrackbarSetPos:
            control.position = limited(asInt(second), control.rangeMin, control.rangeMax);
            return 0;
        case msg::kTrackbarSetRangeMin:
            control.rangeMin = asInt(second);
            control.position = limited(control.position, control.rangeMin, control.rangeMax);
            return 0;
        case msg::kTrackbarSetRangeMax:
            control.rangeMax = asInt(second);
            control.position = limited(control.position, control.rangeMin, control.rangeMax);
            return 0;
        case msg::kTrackbarSetTicFreq: control.tickFrequency = asInt(first); return 0;
        default: return 0;
    }
}

std::intptr_t answerProgressBar(ControlState& control, unsigned message, std::uintptr_t first,
                                std::intptr_t second) {
    switch (message) {
        case msg::kProgressSetRange32: {
            std::uint32_t previous = (static_cast<std::uint32_t>(control.rangeMin) & 0xFFFFu) |
                                     (static_cast<std::uint32_t>(control.rangeMax) << 16);
            control.rangeMin = asInt(first);
            control.rangeMax = asInt(second);
            control.position = limited(control.position, control.rangeMin, control.rangeMax);
            return static_cast<std::intptr_t>(previous);
        }
        case msg::kProgressSetPos: {
            int previous = control.position;
            control.position = limited(asInt(first), control.rangeMin, control.rangeMax);
            return previous;
        }
        default: return 0;
    }
}

std::intptr_t answerButton(ControlState& control, unsigned message, std::uintptr_t first) {
    if (control.layout->kind != ui::ControlKind::CheckBox) return 0;
    switch (message) {
        case msg::kButtonGetCheck: return control.checkState;
        case msg::kButtonSetCheck: control.checkState = first == 0 ? 0 : 1; return 0;
        default: return 0;
    }
}

}  // namespace

void MessageLog::record(unsigned message, std::uintptr_t first, std::intptr_t second,
                        const char* text) {
    LoggedMessage& entry = ring_[next_];
    entry.message = message;
    entry.first = first;
    entry.second = second;
    if (text != nullptr) {
        entry.text.assign(text);
    } else {
        entry.text.clear();
    }
    next_ = (next_ + 1) % kMessageLogCapacity;
    if (count_ < kMessageLogCapacity) ++count_;
}

std::vector<LoggedMessage> MessageLog::entries() const {
    std::vector<LoggedMessage> out;
    out.reserve(count_);
    std::size_t oldest = (next_ + kMessageLogCapacity - count_) % kMessageLogCapacity;
    for (std::size_t i = 0; i < count_; ++i) {
        out.push_back(ring_[(oldest + i) % kMessageLogCapacity]);
    }
    return out;
}

ControlState::ControlState(const ui::ControlTemplate& templateControl)
    : layout(&templateControl),
      text(templateControl.text),
      visible(templateControl.visible),
      enabled(templateControl.enabled) {}

ControlState* ModelWindow::control(int id) {
    if (dialog == &ui::kConfigurationDialog) {
        int index = ui::controlIndex(id);
        if (index < 0 || static_cast<std::size_t>(index) >= controls.size()) return nullptr;
        return &controls[static_cast<std::size_t>(index)];
    }
    if (id == ui::kNoControlId) return nullptr;
    for (ControlState& c : controls)
        if (c.layout->id == id) return &c;
    return nullptr;
}

namespace {

// The templates hosts registered, by id; 101 is answered without it.
struct TemplateRegistry {
    std::mutex lock;
    std::map<int, const ui::DialogTemplate*> templates;
};

TemplateRegistry& templateRegistry() {
    static TemplateRegistry instance;
    return instance;
}

}  // namespace

const ui::DialogTemplate* dialogTemplate(int templateId) {
    if (templateId == ui::kConfigurationDialogId) return &ui::kConfigurationDialog;
    TemplateRegistry& all = templateRegistry();
    std::lock_guard<std::mutex> guard(all.lock);
    auto found = all.templates.find(templateId);
    return found == all.templates.end() ? nullptr : found->second;
}

std::intptr_t ModelWindow::itemHandle(const ControlState& control) {
    return reinterpret_cast<std::intptr_t>(&control);
}

std::intptr_t ModelWindow::deliver(unsigned message, std::uintptr_t first, std::intptr_t second) {
    if (procedure == nullptr) return 0;
    return procedure(handle, message, first, second);
}

ws::Window registerWindow(const WindowPointer& window) {
    WindowRegistry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    std::uintptr_t value = ++all.lastSerial << 4;  // non-null, and looks like a handle
    window->handle = reinterpret_cast<ws::Window>(value);
    all.windows.emplace(value, window);
    return window->handle;
}

void unregisterWindow(ws::Window handle) {
    WindowRegistry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    all.windows.erase(reinterpret_cast<std::uintptr_t>(handle));
}

WindowPointer findWindow(ws::Window handle) {
    if (handle == nullptr) return nullptr;
    WindowRegistry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    auto found = all.windows.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == all.windows.end() || !found->second->alive.load()) return nullptr;
    return found->second;
}

std::vector<ws::Window> registeredWindows() {
    WindowRegistry& all = registry();
    std::lock_guard<std::mutex> guard(all.lock);
    std::vector<ws::Window> out;
    for (const auto& entry : all.windows) {
        if (entry.second->alive.load()) out.push_back(entry.second->handle);
    }
    return out;
}

const WindowObserver* windowObserver() { return observerInstalled.load(); }

std::intptr_t answerControlMessage(ControlState& control, unsigned message, std::uintptr_t first,
                                   std::intptr_t second) {
    switch (ui::controlClass(control.layout->kind)) {
        case ui::ControlClass::Trackbar: return answerTrackbar(control, message, first, second);
        case ui::ControlClass::ProgressBar:
            return answerProgressBar(control, message, first, second);
        case ui::ControlClass::Button: return answerButton(control, message, first);
        case ui::ControlClass::Static: return 0;
    }
    return 0;
}

}  // namespace aurelune::model::detail

namespace aurelune::model {

void registerDialogTemplate(int templateId, const ui::DialogTemplate* dialog) {
    if (templateId == ui::kConfigurationDialogId) return;  // built in, never replaced
    detail::TemplateRegistry& all = detail::templateRegistry();
    std::lock_guard<std::mutex> guard(all.lock);
    all.templates[templateId] = dialog;
}

void setWindowObserver(const WindowObserver* observer) {
    detail::observerInstalled.store(observer);
}

bool setDefaultWindowObserver(const WindowObserver* observer) {
    const WindowObserver* none = nullptr;
    return detail::observerInstalled.compare_exchange_strong(none, observer);
}

}  // namespace aurelune::model
