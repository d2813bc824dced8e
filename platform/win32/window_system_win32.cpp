// The window-system operations through the real Win32 API: the configuration
// window is a modeless dialog from the library's own resources, its sliders
// and meters are the common controls' trackbars and progress bars.
//
// The portable dialog procedure has the platform's default calling
// convention and takes plain integers; the dialog manager calls a __stdcall
// procedure with HWND, WPARAM and LPARAM. A small thunk sits between them. It
// finds the portable procedure in the dialog's DWLP_USER slot, which it fills
// on the first message the dialog receives (that message arrives on the
// creating thread, during CreateDialogParamA, so a per-thread slot hands the
// procedure over).
//
// Requests from another thread need no extra work: SendDlgItemMessageA to a
// control of another thread's window is carried out on that thread while the
// caller waits, and every request to a null or destroyed window fails
// quietly and answers 0.

#include <windows.h>
#include <commctrl.h>

#include "host/entry_attributes.h"
#include "ui/window_system.h"

namespace aurelune::ws {

namespace {

// The procedure of the dialog being created on this thread, until its first
// message has moved it into the dialog's own slot.
thread_local DialogProcedure procedureBeingCreated = nullptr;

HWND toHandle(Window window) { return static_cast<HWND>(window); }

// A window can only be destroyed by the thread that owns it. A quit entry
// called from another thread sends this message, and the thunk destroys the
// window on its own thread while the caller waits.
UINT destroyRequestMessage() {
    static const UINT message = RegisterWindowMessageA("Aurelune.DestroyConfigurationWindow");
    return message;
}

AURELUNE_ENTRY INT_PTR CALLBACK dialogThunk(HWND window, UINT message, WPARAM first,
                                            LPARAM second) {
    auto procedure = reinterpret_cast<DialogProcedure>(GetWindowLongPtrA(window, DWLP_USER));
    if (procedure == nullptr) {
        procedure = procedureBeingCreated;
        if (procedure == nullptr) return FALSE;
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(procedure));
        procedureBeingCreated = nullptr;
    }
    if (message == destroyRequestMessage() && message != 0) {
        DestroyWindow(window);
        return TRUE;
    }
    return static_cast<INT_PTR>(
        procedure(window, message, static_cast<std::uintptr_t>(first), static_cast<std::intptr_t>(second)));
}

// Trackbars and progress bars are common controls: their window classes
// exist only once the library has been asked for them.
void registerCommonControls() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX classes{};
        classes.dwSize = sizeof classes;
        classes.dwICC = ICC_BAR_CLASSES | ICC_PROGRESS_CLASS;
        return InitCommonControlsEx(&classes) != FALSE;
    }();
    (void)registered;
}

}  // namespace

Window createDialog(Instance instance, int templateId, Window owner, DialogProcedure procedure,
                    std::intptr_t parameter) {
    if (procedure == nullptr) return nullptr;
    registerCommonControls();
    procedureBeingCreated = procedure;
    HWND window = CreateDialogParamA(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(templateId),
                                     toHandle(owner), dialogThunk, static_cast<LPARAM>(parameter));
    // A dialog that failed before its first message leaves the slot filled.
    procedureBeingCreated = nullptr;
    return window;
}

void showWindow(Window window) {
    if (window == nullptr) return;
    ShowWindow(toHandle(window), SW_SHOW);
}

void destroyWindow(Window window) {
    if (window == nullptr) return;
    HWND handle = toHandle(window);
    if (!IsWindow(handle)) return;
    if (GetWindowThreadProcessId(handle, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(handle);
    } else {
        SendMessageA(handle, destroyRequestMessage(), 0, 0);
    }
}

void messageBox(Window owner, const char* text, const char* caption) {
    MessageBoxA(toHandle(owner), text, caption, MB_OK);
}

std::intptr_t sendItemMessage(Window window, int id, unsigned message, std::uintptr_t first,
                              std::intptr_t second) {
    if (window == nullptr) return 0;
    return static_cast<std::intptr_t>(SendDlgItemMessageA(
        toHandle(window), id, message, static_cast<WPARAM>(first), static_cast<LPARAM>(second)));
}

void setItemText(Window window, int id, const char* text) {
    if (window == nullptr) return;
    SetDlgItemTextA(toHandle(window), id, text);
}

}  // namespace aurelune::ws
