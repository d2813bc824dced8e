#include "cli/settings_files/settings_file_errors.h"

#include "cli/base/cli_error.h"

namespace aurelune::cli {

void requireSettingsRead(const std::string& preset, const std::string& path,
                         const FileStatus& status) {
    if (preset.empty()) {
        if (status.refused()) throw CliError("settings file " + path + ": " + describe(status));
        return;
    }
    if (status.outcome != FileStatus::Outcome::done)
        throw CliError("--settings " + preset + ": " + describe(status));
}

void requirePluginSettingsRead(const std::string& path, const FileStatus& status) {
    if (status.refused())
        throw CliError("the plug-in could not read its settings file " + path + ": " + describe(status));
}

void requirePluginSettingsWritten(const std::string& path, const FileStatus& status) {
    if (status.outcome != FileStatus::Outcome::done)
        throw CliError("the plug-in could not write its settings file " + path + ": " +
                       describe(status));
}

}  // namespace aurelune::cli
