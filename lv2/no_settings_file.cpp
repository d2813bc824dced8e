// The plug-in keeps its settings in its ports, never in a file: the profile
// operations the engine's settings file is built on read nothing and write
// nothing here, so no code path of the bundle can touch the disk. Every file
// reads as a missing one; a write does nothing and tells so.

#include <cerrno>
#include <cstring>

#include "settings/profile.h"

namespace aurelune::profile {

Snapshot::Snapshot(const char*) : status_{FileStatus::Outcome::missing, 0} {}

void Snapshot::readText(const char*, const char*, const char* defaultText, char* buffer,
                        int capacity) const {
    if (buffer == nullptr || capacity <= 0) return;
    buffer[0] = '\0';
    if (defaultText != nullptr) std::strncat(buffer, defaultText, static_cast<std::size_t>(capacity - 1));
}

void readText(const char* section, const char* key, const char* defaultText, char* buffer,
              int capacity, const char* path) {
    Snapshot(path).readText(section, key, defaultText, buffer, capacity);
}

FileStatus writeText(const char*, const char*, const char*, const char*) {
    return {FileStatus::Outcome::failed, ENOTSUP};
}

FileStatus writeTexts(const std::vector<TextEntry>&, const char*) {
    return {FileStatus::Outcome::failed, ENOTSUP};
}

const char* settingsPath() { return ""; }

}  // namespace aurelune::profile
