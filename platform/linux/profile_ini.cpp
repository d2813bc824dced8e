// The settings file's profile operations on Linux, through our own INI
// reader and writer. A reading (Snapshot) reads the whole file once, and
// every value of it is looked up in that text; each write is one locked
// read-modify-replace of the whole file (platform/linux/file_replace.h), so
// there is no cached copy and the flush has nothing to do. Only a plain file
// is read or written: anything else at the path gives no values, as a
// missing file does, is never written, and has a status of its own. A write that would leave the text as it is does
// not touch the file: a save rewrites all 43 keys on every slider step, and
// mostly only one of them changes.

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/file_replace.h"
#include "platform/linux/ini_document.h"
#include "platform/linux/text_encoding.h"
#include "settings/profile.h"

namespace aurelune::profile {

namespace {

// The file lock is taken per open file, so it keeps two threads of this
// process apart too; the mutex only spares them the wait on the file.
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

void copyCut(const std::string& value, char* buffer, int capacity) {
    const std::size_t length = std::min(value.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

}  // namespace

Snapshot::Snapshot(const char* path) {
    if (path == nullptr) {
        status_ = {FileStatus::Outcome::missing, 0};
        return;
    }
    path_ = path;
    std::string contents;
    int error = 0;
    const files::ReadResult read = files::readWholeFile(path, contents, nullptr, &error);
    status_ = files::statusOf(read, error);
    if (status_.outcome == FileStatus::Outcome::done) text_ = ini::decodeText(contents).text;
}

void Snapshot::readText(const char* section, const char* key, const char* defaultText,
                        char* buffer, int capacity) const {
    if (buffer == nullptr || capacity <= 0) return;
    if (section != nullptr && key != nullptr && status_.outcome == FileStatus::Outcome::done) {
        if (auto found = ini::findValue(text_, section, key)) {
            copyCut(*found, buffer, capacity);
            return;
        }
    }
    copyCut(defaultText != nullptr ? defaultText : "", buffer, capacity);
}

void readText(const char* section, const char* key, const char* defaultText, char* buffer,
              int capacity, const char* path) {
    if (buffer == nullptr || capacity <= 0) return;
    Snapshot(section != nullptr && key != nullptr ? path : nullptr)
        .readText(section, key, defaultText, buffer, capacity);
}

FileStatus writeText(const char* section, const char* key, const char* text, const char* path) {
    if (path == nullptr) return {FileStatus::Outcome::failed, EINVAL};
    // Flush (all three null): nothing is cached between calls. Deleting a key
    // or a section (only some of them null) is not needed and does nothing.
    if (section == nullptr || key == nullptr || text == nullptr) return {};
    return writeTexts({TextEntry{section, key, text}}, path);
}

FileStatus writeTexts(const std::vector<TextEntry>& entries, const char* path) {
    if (path == nullptr) return {FileStatus::Outcome::failed, EINVAL};
    std::vector<ini::KeyValue> accepted;
    for (const TextEntry& entry : entries) {
        if (writable(entry.section, entry.key, entry.text)) {
            accepted.push_back({entry.section, entry.key, entry.text});
        }
    }
    if (accepted.empty()) return {};
    const std::lock_guard<std::mutex> lock(writeMutex);
    int error = 0;
    const files::UpdateResult result = files::updateFile(
        path,
        [&accepted](const std::string& contents) {
            ini::DecodedText updated = ini::decodeText(contents);
            updated.text = ini::withValues(updated.text, accepted);
            return ini::encodeText(updated);
        },
        &error);
    switch (result) {
        case files::UpdateResult::written:
        case files::UpdateResult::unchanged:
            return {};
        case files::UpdateResult::notAFile:
            return {FileStatus::Outcome::notAFile, 0};
        case files::UpdateResult::failed:
            break;
    }
    return {FileStatus::Outcome::failed, error};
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
