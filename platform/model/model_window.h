#pragma once
// Inside the control model: the window object, its control states, and the
// registry that turns handles into windows. Shared by the window-system
// operations and the model's own interface (control_model.h).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/model/control_model.h"
#include "ui/dialog_template.h"
#include "ui/window_system.h"

namespace aurelune::model::detail {

// The last kMessageLogCapacity requests of one control. A fixed ring, so a
// request from the audio thread records itself without allocating.
class MessageLog {
public:
    void record(unsigned message, std::uintptr_t first, std::intptr_t second, const char* text);
    std::vector<LoggedMessage> entries() const;
    void clear() { count_ = 0; }

private:
    std::array<LoggedMessage, kMessageLogCapacity> ring_{};
    std::size_t next_ = 0;   // where the next entry goes
    std::size_t count_ = 0;  // entries held, at most the capacity
};

struct ControlState {
    explicit ControlState(const ui::ControlTemplate& templateControl);

    const ui::ControlTemplate* layout;
    int rangeMin = 0;
    int rangeMax = 100;
    int position = 0;
    int tickFrequency = 1;
    int checkState = 0;
    std::string text;
    bool visible;
    bool enabled;
    MessageLog log;
};

struct ModelWindow {
    // Held while the procedure runs and while any request is carried out.
    // Recursive: the procedure's own requests come from inside it.
    std::recursive_mutex lock;

    ws::Window handle = nullptr;
    ws::Window owner = nullptr;
    int templateId = 0;
    const ui::DialogTemplate* dialog = &ui::kConfigurationDialog;
    std::intptr_t parameter = 0;
    ws::DialogProcedure procedure = nullptr;
    std::thread::id thread;

    bool visible = false;
    bool destroying = false;
    // Written under the lock; read without it by the registry.
    std::atomic<bool> alive{true};

    std::vector<ControlState> controls;  // template order; never resized

    ControlState* control(int id);  // null for unknown ids and kNoControlId
    static std::intptr_t itemHandle(const ControlState& control);

    // Calls the dialog procedure (if any); the caller holds the lock.
    std::intptr_t deliver(unsigned message, std::uintptr_t first, std::intptr_t second);
};

using WindowPointer = std::shared_ptr<ModelWindow>;

// Gives the window a handle of its own, never used before, and lists it.
ws::Window registerWindow(const WindowPointer& window);
void unregisterWindow(ws::Window handle);
// The open window of that handle, or null for null, unknown and destroyed
// handles. The pointer keeps the object alive while a request is in flight,
// even if another thread destroys the window meanwhile.
WindowPointer findWindow(ws::Window handle);
std::vector<ws::Window> registeredWindows();

// The template registered under this id (101 is always there), or null.
const ui::DialogTemplate* dialogTemplate(int templateId);

// The observer of setWindowObserver, or null.
const WindowObserver* windowObserver();

// A control message acting on one control's state; the caller holds the
// window's lock.
std::intptr_t answerControlMessage(ControlState& control, unsigned message, std::uintptr_t first,
                                   std::intptr_t second);

}  // namespace aurelune::model::detail
