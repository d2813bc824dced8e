#pragma once
// --settings: one run with a preset file in place of the user's settings.
// The plug-in reads tonalith.ini from $XDG_CONFIG_HOME at every init, so the
// preset is copied as tonalith.ini into a private folder of its own and
// XDG_CONFIG_HOME points there for the life of this object. The user's own
// file is neither read nor written; whatever the plug-in writes lands in the
// private folder, which is removed afterwards together with its contents,
// and the variable gets its old value back.

#include <memory>
#include <optional>
#include <string>

#include "cli/base/interrupt_cleanup.h"

namespace aurelune::cli {

class SettingsOverride {
public:
    // Throws CliError when the preset cannot be read or the folder not made.
    explicit SettingsOverride(const std::string& presetPath);
    ~SettingsOverride();
    SettingsOverride(const SettingsOverride&) = delete;
    SettingsOverride& operator=(const SettingsOverride&) = delete;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::optional<std::string> previousConfigHome_;
    std::unique_ptr<CleanupOnInterrupt> fileCleanup_;
    std::unique_ptr<CleanupOnInterrupt> folderCleanup_;
};

}  // namespace aurelune::cli
