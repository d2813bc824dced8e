#include "cli/settings_files/settings_override.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "cli/base/cli_error.h"
#include "cli/settings_files/settings_file_errors.h"
#include "platform/linux/file_replace.h"

namespace aurelune::cli {
namespace {

constexpr const char* kSettingsFileName = "tonalith.ini";
constexpr const char* kConfigHomeVariable = "XDG_CONFIG_HOME";

// Read with the settings layer's own reader: an interrupted call is tried
// again, any other failure refuses the run.
std::string readPreset(const std::string& path) {
    std::string bytes;
    int error = 0;
    const files::ReadResult read = files::readWholeFile(path.c_str(), bytes, nullptr, &error);
    requireSettingsRead(path, path, files::statusOf(read, error));
    return bytes;
}

std::string temporaryRoot() {
    const char* root = std::getenv("TMPDIR");
    return root != nullptr && root[0] != '\0' ? root : "/tmp";
}

void writeAll(const std::string& path, const std::string& bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw CliError("cannot prepare the settings: " + systemErrorText(path, errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t now = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) {
            const int error = now < 0 ? errno : EIO;
            close(descriptor);
            throw CliError("cannot prepare the settings: " + systemErrorText(path, error));
        }
        written += static_cast<std::size_t>(now);
    }
    if (close(descriptor) != 0)
        throw CliError("cannot prepare the settings: " + systemErrorText(path, errno));
}

}  // namespace

SettingsOverride::SettingsOverride(const std::string& presetPath) {
    const std::string preset = readPreset(presetPath);

    std::string pattern = temporaryRoot() + "/aurelune-settings-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        throw CliError("cannot prepare the settings: " + systemErrorText(pattern, errno));
    folder_ = pattern;
    const std::string settingsFile = folder_ + "/" + kSettingsFileName;
    folderCleanup_ =
        std::make_unique<CleanupOnInterrupt>(folder_, CleanupOnInterrupt::Kind::emptyFolder);
    fileCleanup_ =
        std::make_unique<CleanupOnInterrupt>(settingsFile, CleanupOnInterrupt::Kind::file);

    try {
        writeAll(settingsFile, preset);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }

    if (const char* previous = std::getenv(kConfigHomeVariable)) previousConfigHome_ = previous;
    setenv(kConfigHomeVariable, folder_.c_str(), 1);
}

SettingsOverride::~SettingsOverride() {
    if (previousConfigHome_)
        setenv(kConfigHomeVariable, previousConfigHome_->c_str(), 1);
    else
        unsetenv(kConfigHomeVariable);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace aurelune::cli
