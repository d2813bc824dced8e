#pragma once
// How the command-line host treats a settings file it could not use: the run
// is refused (CliError, exit status 1) before anything is written, with the
// file and the reason named. The plug-in in a player has to run on whatever
// it has; this host can say so instead of running on other settings than
// the user asked for.

#include <string>

#include "settings/file_status.h"

namespace aurelune::cli {

// After a read of the settings file in force: `preset` is the --settings
// file (empty: the user's own, at `path`). A file that is there but could not
// be read is refused, and so is a missing --settings file; a missing user's
// file is the defaults, as for the plug-in. The message is
// "--settings PRESET: REASON" or "settings file PATH: REASON".
void requireSettingsRead(const std::string& preset, const std::string& path,
                         const FileStatus& status);

// The plug-in's own load at init and its saves, as it reports them (see
// host/settings_report.h): "the plug-in could not read its settings file
// PATH: REASON", "the plug-in could not write its settings file PATH: REASON".
void requirePluginSettingsRead(const std::string& path, const FileStatus& status);
void requirePluginSettingsWritten(const std::string& path, const FileStatus& status);

}  // namespace aurelune::cli
