#pragma once
// Looking at and driving another thread's windows the way a user and the
// window system would: finding a window by caption, reading controls, and
// moving a slider as a drag does (trackbar position, then the scroll
// notification to its dialog).

#include <windows.h>

#include <string>
#include <vector>

namespace aurelune::win32test {

// The first top-level window of this process with this class and caption,
// polled for up to `milliseconds`; null when none appeared.
HWND waitForWindow(const char* className, const char* caption, DWORD milliseconds);
// Top-level windows that belong to this process, visible or not.
std::vector<HWND> processWindows();

std::string windowText(HWND window);
std::string itemText(HWND dialog, int id);
std::string windowClass(HWND window);
// The direct children in their order (template order for a dialog).
std::vector<HWND> childWindows(HWND parent);
// Every descendant, as EnumChildWindows reports them.
std::vector<HWND> allChildWindows(HWND parent);

struct SliderReading {
    int rangeMin;
    int rangeMax;
    int position;
    int tickCount;  // TBM_GETNUMTICS: ticks including both ends
};
SliderReading readSlider(HWND dialog, int id);

struct MeterReading {
    int rangeMax;
    int position;
};
MeterReading readMeter(HWND dialog, int id);

bool isChecked(HWND dialog, int id);

// Sets the slider's position and sends its dialog the scroll message of a
// drag step (TB_THUMBTRACK), as the trackbar does while the user drags.
void dragSlider(HWND dialog, int id, int position);

// Clicks a button as the mouse would (BM_CLICK).
void clickButton(HWND dialog, int id);

// Reads a whole file; false if it cannot be opened.
bool readWholeFile(const std::string& path, std::string& contents);

}  // namespace aurelune::win32test
