// No window system at all: the window cannot be created, so every request
// reaches no window and does nothing. The about box is written to standard
// output, caption first.

#include <cstdio>

#include "ui/window_system.h"

namespace aurelune::ws {

Window createDialog(Instance, int, Window, DialogProcedure, std::intptr_t) { return nullptr; }
void showWindow(Window) {}
void destroyWindow(Window) {}

void messageBox(Window, const char* text, const char* caption) {
    std::printf("%s\n\n%s", caption, text);
    std::fflush(stdout);
}

std::intptr_t sendItemMessage(Window, int, unsigned, std::uintptr_t, std::intptr_t) { return 0; }
void setItemText(Window, int, const char*) {}

}  // namespace aurelune::ws
