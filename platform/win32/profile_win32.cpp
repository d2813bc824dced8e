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

// The functions read the file for every value and tell no failure of it: a
// file they cannot read gives the default, as a missing one does.
Snapshot::Snapshot(const char* path) : path_(path != nullptr ? path : "") {}

void Snapshot::readText(const char* section, const char* key, const char* defaultText,
                        char* buffer, int capacity) const {
    if (buffer == nullptr || capacity <= 0) return;
    GetPrivateProfileStringA(section, key, defaultText, buffer,
                             static_cast<unsigned long>(capacity), path_.c_str());
}

void readText(const char* section, const char* key, const char* defaultText, char* buffer,
              int capacity, const char* path) {
    if (buffer == nullptr || capacity <= 0) return;
    GetPrivateProfileStringA(section, key, defaultText, buffer,
                             static_cast<unsigned long>(capacity), path);
}

// A write that fails returns zero; the functions' own error codes are not
// the system error numbers a status holds, so a failure comes without one.
FileStatus writeText(const char* section, const char* key, const char* text, const char* path) {
    if (WritePrivateProfileStringA(section, key, text, path) != 0) return {};
    return {FileStatus::Outcome::failed, 0};
}

FileStatus writeTexts(const std::vector<TextEntry>& entries, const char* path) {
    flush(path);
    FileStatus status;
    for (const TextEntry& entry : entries) {
        if (WritePrivateProfileStringA(entry.section.c_str(), entry.key.c_str(), entry.text.c_str(),
                                       path) == 0) {
            status = {FileStatus::Outcome::failed, 0};
        }
    }
    return status;
}

const char* settingsPath() { return "C:\\tonalith.ini"; }

}  // namespace aurelune::profile
