#pragma once
// A picture of a window as it is on the screen, caption and frame included,
// saved as a 24-bit BMP.

#include <windows.h>

#include <string>

namespace aurelune::win32test {

// Copies the window's screen rectangle into `path`; false with a reason on
// failure.
bool saveWindowPicture(HWND window, const std::string& path, std::string& error);

}  // namespace aurelune::win32test
