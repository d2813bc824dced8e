// The settings file's profile operations on Windows: the system's own
// private-profile functions, which also keep the file's cached copy that the
// flush form writes out and drops. The two functions are declared here from
// their documented parameters, so this file needs no system header.

#include "settings/profile.h"

extern "C" {
__declspec(dllimport) unsigned long __stdcall GetPrivateProfileStringA(
    const char* appName, const char* keyName, const char* defaultText, char* returnedText,
    unsigned long size, const char* fileName);
__declspec(dllimport) int __stdcall WritePrivateProfileStringA(const char* appName,
                                                               const char* keyName,
                                                               const char* text,
                                                               const char* fileName);
}

namespace aurelune::profile {

void readText(const char* section, const char* key, const char* defaultText, char* buffer,
              int capacity, const char* path) {
    if (buffer == nullptr || capacity <= 0) return;
    GetPrivateProfileStringA(section, key, defaultText, buffer,
                             static_cast<unsigned long>(capacity), path);
}

void writeText(const char* section, const char* key, const char* text, const char* path) {
    WritePrivateProfileStringA(section, key, text, path);
}

void writeTexts(const std::vector<TextEntry>& entries, const char* path) {
    flush(path);
    for (const TextEntry& entry : entries) {
        WritePrivateProfileStringA(entry.section.c_str(), entry.key.c_str(), entry.text.c_str(), path);
    }
}

const char* settingsPath() { return "C:\\tonalith.ini"; }

}  // namespace aurelune::profile
