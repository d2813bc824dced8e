/*
 * Finds windows of the current process and reads or drives their controls through window messages.
 * The enumeration callbacks get their target through the LPARAM, a Search or a vector on the
 * caller's stack, which works because EnumWindows and EnumChildWindows return only after the last
 * callback. Text and class names are copied into zeroed local buffers, so a failed call yields an
 * empty string. A sent message returns once the window's own thread has handled it, so that thread
 * must be processing messages.
 */
#include "window_probe.h"

#include <commctrl.h>

#include <cstdio>

namespace aurelune::win32test {

namespace {

struct Search {
    const char* className;
    const char* caption;
    HWND found;
};

// The process check comes first, so captions of other programs' windows are not read. Class and
// caption must both match exactly, including case; FALSE then ends the enumeration at the first
// match.
BOOL CALLBACK matchWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    if (windowClass(window) != search->className || windowText(window) != search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK collectProcessWindow(HWND window, LPARAM context) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

BOOL CALLBACK collectChild(HWND window, LPARAM context) {
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

}  // namespace

HWND waitForWindow(const char* className, const char* caption, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        Search search{className, caption, nullptr};
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from
        // 0xFFFFFFF0 to 0x10 is 32 ms. The test follows the search, so a limit of 0 still looks
        // once.
        if (GetTickCount() - start >= milliseconds) return nullptr;
        Sleep(20);
    }
}

std::vector<HWND> processWindows() {
    std::vector<HWND> windows;
    EnumWindows(collectProcessWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string windowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string itemText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string windowClass(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::vector<HWND> childWindows(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

std::vector<HWND> allChildWindows(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, collectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

SliderReading readSlider(HWND dialog, int id) {
    SliderReading reading;
    reading.rangeMin = static_cast<int>(SendDlgItemMessageA(dialog, id, TBM_GETRANGEMIN, 0, 0));
    reading.rangeMax = static_cast<int>(SendDlgItemMessageA(dialog, id, TBM_GETRANGEMAX, 0, 0));
    reading.position = static_cast<int>(SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0));
    reading.tickCount = static_cast<int>(SendDlgItemMessageA(dialog, id, TBM_GETNUMTICS, 0, 0));
    return reading;
}

MeterReading readMeter(HWND dialog, int id) {
    MeterReading reading;
    // FALSE asks for the upper limit; TRUE would return the lower one.
    reading.rangeMax = static_cast<int>(SendDlgItemMessageA(dialog, id, PBM_GETRANGE, FALSE, 0));
    reading.position = static_cast<int>(SendDlgItemMessageA(dialog, id, PBM_GETPOS, 0, 0));
    return reading;
}

bool isChecked(HWND dialog, int id) {
    // The third state, BST_INDETERMINATE, counts as not checked.
    return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void dragSlider(HWND dialog, int id, int position) {
    HWND slider = GetDlgItem(dialog, id);
    SendMessageA(slider, TBM_SETPOS, TRUE, position);
    const bool vertical = (GetWindowLongA(slider, GWL_STYLE) & TBS_VERT) != 0;
    // Read back because the trackbar limits a position to its range: 150 on a 0 to 100 slider
    // comes back as 100, and the dialog must be told that value.
    const int shown = static_cast<int>(SendMessageA(slider, TBM_GETPOS, 0, 0));
    SendMessageA(dialog, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, shown),
                 reinterpret_cast<LPARAM>(slider));
}

void clickButton(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

bool readWholeFile(const std::string& path, std::string& contents) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // Cleared only after the open succeeded, so on false the caller's string is unchanged.
    contents.clear();
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, got);
    std::fclose(file);
    return true;
}

}  // namespace aurelune::win32test
