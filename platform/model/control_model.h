#pragma once
// The in-memory control model: the window-system operations of
// ui/window_system.h answered by plain data, for the Linux build and for
// tests. createDialog builds one window object holding one control state per
// control of the dialog template (ui/dialog_template.h); the control messages
// act on those states the way the real controls do:
//  - trackbar: range (start 0 ... 100), position (start 0), tick frequency
//    (start 1); the position always lies in the range, and setting either end
//    of the range pulls the position into it (if the ends cross, the minimum
//    wins);
//  - progress bar: range (start 0 ... 100) and position (start 0), the
//    position limited to the range the same way (a bar above its range shows
//    full); PBM_SETPOS returns the previous position, PBM_SETRANGE32 the
//    previous range as 16-bit minimum and maximum in the low and high word;
//  - check box: a two-state automatic box, check state 0 or 1 (any non-zero
//    state set becomes 1); the other buttons answer 0;
//  - every control keeps the text last set on it (the template's text at
//    first).
// A request for an unknown id, kNoControlId, a null or a destroyed window does
// nothing and returns 0.
//
// Threads: the window belongs to the thread that created it. Each window has
// one lock, held while its dialog procedure runs and while any request is
// carried out, so a request from another thread waits until the procedure
// has returned and is complete when the call returns - as a message sent to
// another thread's window is handled between, never during, that thread's own
// work. The lock is recursive, so the procedure's own requests (made on the
// window's thread, inside the procedure) go straight through.
//
// Besides the operations the plug-in uses, this header gives tests and hosts
// a view into the model (windows, control states, a log of the messages each
// control received) and the user's actions (moving a slider, clicking a box
// or a button, pressing Enter or Escape), which reach the dialog procedure
// with the notifications the real controls send.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/window_system.h"

namespace aurelune::model {

// ---- Looking in -------------------------------------------------------------

struct WindowSnapshot {
    int templateId;
    const ui::DialogFrame* frame;  // the template's frame
    ws::Window owner;
    std::intptr_t parameter;
    bool visible;            // false until showWindow
    std::thread::id thread;  // the thread that created the window
};

struct ControlSnapshot {
    const ui::ControlTemplate* layout;  // kind, id, rectangle, template text
    int rangeMin;                       // trackbars and progress bars
    int rangeMax;
    int position;
    int tickFrequency;  // trackbars
    int checkState;     // check boxes: 0 or 1
    std::string text;
    bool visible;
    bool enabled;
};

// The open windows, oldest first.
std::vector<ws::Window> openWindows();
std::optional<WindowSnapshot> windowSnapshot(ws::Window window);
// One control by id; nothing for an unknown id or a window that is not open.
std::optional<ControlSnapshot> controlSnapshot(ws::Window window, int id);
// Every control in template order (also those without an id).
std::vector<ControlSnapshot> controlSnapshots(ws::Window window);
// The value the window system passes as a control's handle in notifications
// (the second argument of scroll and command messages); 0 if there is none.
std::intptr_t itemHandle(ws::Window window, int id);

// ---- Message log ------------------------------------------------------------

// One request a control received, through sendItemMessage or, as kSetText
// with the text, setItemText. Each control keeps its last
// kMessageLogCapacity requests, oldest first.
struct LoggedMessage {
    unsigned message;
    std::uintptr_t first;
    std::intptr_t second;
    std::string text;  // kSetText only
};
constexpr std::size_t kMessageLogCapacity = 32;

std::vector<LoggedMessage> messageLog(ws::Window window, int id);
void clearMessageLog(ws::Window window, int id);
void clearMessageLogs(ws::Window window);

// ---- The user's actions -----------------------------------------------------
// Each one returns false and does nothing if the window is not open or the
// control is missing, of another kind, hidden or disabled. The dialog
// procedure runs on the calling thread (the window's own thread, as real user
// input would), under the window's lock.

// Notification codes of a trackbar's scroll message (low word of the first
// argument; with ThumbTrack and ThumbPosition the high word carries the
// position).
enum class ScrollCode : unsigned {
    LineUp = 0,
    LineDown = 1,
    PageUp = 2,
    PageDown = 3,
    ThumbPosition = 4,
    ThumbTrack = 5,
    Top = 6,
    Bottom = 7,
    EndTrack = 8,
};

// Moves the slider to the position (limited to its range) and then sends
// the dialog procedure the scroll message a trackbar sends: kHScroll for a
// horizontal slider, kVScroll for a vertical one, second argument the
// slider's item handle.
bool moveSlider(ws::Window window, int id, int position, ScrollCode code = ScrollCode::ThumbTrack);
// A scroll message without moving the slider, such as the EndTrack that
// closes a drag.
bool scrollSlider(ws::Window window, int id, ScrollCode code);
// Toggles the check box, then sends kCommand with the box's id and
// "clicked" (0) in the first argument, as an automatic check box does.
bool clickCheckBox(ws::Window window, int id);
// Sends kCommand with the button's id and "clicked".
bool clickPushButton(ws::Window window, int id);

// Enter and Escape in a dialog become kCommand with the ids 1 (OK) and
// 2 (Cancel); the dialog stays open unless its procedure closes it.
enum class DialogKey { Enter, Escape };
bool pressKey(ws::Window window, DialogKey key);

// Delivers any message to the dialog procedure and returns its result
// (0 when the window is not open or has no procedure).
std::intptr_t sendMessage(ws::Window window, unsigned message, std::uintptr_t first,
                          std::intptr_t second);

// ---- Templates and controls of a host's own --------------------------------
// The configuration window's template (101) is built in. A host registers any
// other template it lays windows out from, before it creates them; the
// template must outlive every window made from it, and its ids must not
// repeat. Registering an id again replaces the template for later windows.
void registerDialogTemplate(int templateId, const ui::DialogTemplate* dialog);
// A host's own way to show or hide one control of one window (the LV2 window
// hides the player's LOAD... and SAVE..., which do nothing there); false for a
// window that is not open or an unknown id.
bool setControlVisible(ws::Window window, int id, bool visible);

// ---- Watching windows -------------------------------------------------------
// A desktop view drawn over the model (platform/qt) learns here when a window
// is shown and when it is destroyed. Each callback runs on the thread that
// made the call, after the model has let go of the window's lock, so it may
// call back into the model; it must not wait for another thread that could be
// waiting for this one. Control states are not announced: a view reads them
// with controlSnapshots as often as it redraws.
struct WindowObserver {
    void (*shown)(ws::Window window);      // showWindow, every time
    void (*destroyed)(ws::Window window);  // destroyWindow; the handle is already dead
};
// One observer per process (null: none). The object must outlive its use.
void setWindowObserver(const WindowObserver* observer);
// The same, but only while no observer is installed; says whether it took
// this one. For a stand-in installed at load time (the plug-in's loader of
// its Qt view) that must not push aside a view linked into the same
// program, whichever of the two is initialised first.
bool setDefaultWindowObserver(const WindowObserver* observer);

}  // namespace aurelune::model
