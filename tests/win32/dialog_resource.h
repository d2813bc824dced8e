#pragma once
// Reads an extended dialog template (DLGTEMPLATEEX) out of a module's
// resources, the bytes the dialog manager builds the window from.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace aurelune::win32test {

struct DialogItemResource {
    DWORD extendedStyle;
    DWORD style;
    int x, y, width, height;
    DWORD id;
    std::string className;  // by name, or "Button", "Static", ... for the predefined ordinals
    std::string text;
};

struct DialogResource {
    DWORD extendedStyle;
    DWORD style;
    int x, y, width, height;
    bool hasMenu;
    bool hasClass;
    std::string caption;
    int fontPoints;
    int fontWeight;
    bool fontItalic;
    int fontCharset;
    std::string fontName;
    std::vector<DialogItemResource> items;
};

// False with a reason when there is no such dialog or it is not in the
// extended form.
bool readDialogResource(HMODULE module, int id, DialogResource& dialog, std::string& error);

}  // namespace aurelune::win32test
