// The plug-in keeps its settings in its ports, never in a file: the profile
// operations the engine's settings file is built on read nothing and write
// nothing here, so no code path of the bundle can touch the disk.

#include <cstring>

#include "settings/profile.h"

namespace aurelune::profile {

void readText(const char*, const char*, const char* defaultText, char* buffer, int capacity,
              const char*) {
    if (buffer == nullptr || capacity <= 0) return;
    buffer[0] = '\0';
    if (defaultText != nullptr) std::strncat(buffer, defaultText, static_cast<std::size_t>(capacity - 1));
}

void writeText(const char*, const char*, const char*, const char*) {}

void writeTexts(const std::vector<TextEntry>&, const char*) {}

const char* settingsPath() { return ""; }

}  // namespace aurelune::profile
