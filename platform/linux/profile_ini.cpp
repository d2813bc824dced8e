// The settings file's profile operations on Linux, through our own INI
// reader and writer. Each read parses the file afresh and each write replaces
// it whole and atomically (platform/linux/file_replace.h), so there is no
// cached copy and the flush has nothing to do. A write that would leave the
// text as it is does not touch the file: a save rewrites all 43 keys on every
// slider step, and mostly only one of them changes.

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/file_replace.h"
#include "platform/linux/ini_document.h"
#include "settings/profile.h"

namespace aurelune::profile {

namespace {

// A read-modify-write of the file; two at once would lose one of them.
std::mutex writeMutex;

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names and values that would read back as something else (another line, a
// section, a comment, a different key) are not written.
bool writable(std::string_view section, std::string_view key, std::string_view text) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(text)) return false;
    if (section.find(']') != std::string_view::npos) return false;
    if (key.find('=') != std::string_view::npos) return false;
    const std::size_t first = key.find_first_not_of(" \t");
    return first != std::string_view::npos && key[first] != '[' && key[first] != ';' &&
           key[first] != '#';
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return ".";
}

}  // namespace

void readText(const char* section, const char* key, const char* defaultText, char* buffer,
              int capacity, const char* path) {
    if (buffer == nullptr || capacity <= 0) return;
    std::string value = defaultText != nullptr ? defaultText : "";
    if (section != nullptr && key != nullptr && path != nullptr) {
        std::string contents;
        if (files::readWholeFile(path, contents) == files::ReadResult::read) {
            if (auto found = ini::findValue(contents, section, key)) value = std::move(*found);
        }
    }
    const std::size_t length = std::min(value.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

void writeText(const char* section, const char* key, const char* text, const char* path) {
    if (path == nullptr) return;
    // Flush (all three null): nothing is cached between calls. Deleting a key
    // or a section (only some of them null) is not needed and does nothing.
    if (section == nullptr || key == nullptr || text == nullptr) return;
    if (!writable(section, key, text)) return;

    const std::lock_guard<std::mutex> lock(writeMutex);
    std::string contents;
    const files::ReadResult state = files::readWholeFile(path, contents);
    // A file we cannot read would lose its other contents if rewritten.
    if (state == files::ReadResult::unreadable) return;
    std::string updated = ini::withValue(contents, section, key, text);
    if (state == files::ReadResult::read && updated == contents) return;
    files::replaceFile(path, updated);
}

const char* settingsPath() {
    // Looked up at every call; XDG asks that a relative XDG_CONFIG_HOME be ignored.
    thread_local std::string path;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        path = config;
    } else {
        path = homeFolder() + "/.config";
    }
    path += "/tonalith.ini";
    return path.c_str();
}

}  // namespace aurelune::profile
