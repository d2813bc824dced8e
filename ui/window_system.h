#pragma once
// The window-system operations the plug-in asks for, and nothing more. Each
// platform folder provides one implementation (the real Win32 API, an
// in-memory control model, a desktop toolkit, or no window at all).
//
// Rules every implementation keeps:
//  - a request addressed to a null or destroyed window does nothing and, where
//    it returns something, returns 0 (so a check box read from no window counts
//    as unchecked);
//  - a request from a thread other than the window's is carried out on the
//    window's thread while the caller waits;
//  - createDialog delivers the init-dialog message to the procedure before it
//    returns.

#include <cstdint>

namespace aurelune::ws {

using Window = void*;
using Instance = void*;
using DialogProcedure = std::intptr_t (*)(Window window, unsigned message, std::uintptr_t first,
                                          std::intptr_t second);

// A modeless dialog from the template with the given id, owned by `owner`.
// Returns null when the window cannot be created.
Window createDialog(Instance instance, int templateId, Window owner, DialogProcedure procedure,
                    std::intptr_t parameter);
// Shows and activates the window.
void showWindow(Window window);
void destroyWindow(Window window);
// A modal message box with one OK button; returns when the user closes it.
void messageBox(Window owner, const char* text, const char* caption);
// A control message to the dialog item `id`; returns the control's answer.
std::intptr_t sendItemMessage(Window window, int id, unsigned message, std::uintptr_t first,
                              std::intptr_t second);
void setItemText(Window window, int id, const char* text);

}  // namespace aurelune::ws
