#pragma once
// How far the plug-in's output trails its input, found from the settings the
// plug-in's init reads, so that `process` can take the delay out.

#include <string>

namespace aurelune::cli {

// The settings file the plug-in reads at init: `preset` (--settings) when
// given, else the user's tonalith.ini in $XDG_CONFIG_HOME (~/.config).
std::string settingsFileInForce(const std::string& preset);

// The chain's delay in frames with the settings in force for `preset` (the
// --settings file, empty for the user's own; a missing user's file: the
// defaults). Throws CliError when the file could not be read (see
// settings_file_errors.h). The chain runs every frame as two values, left
// and right - a mono value twice - so its delay in values is twice this, for
// mono as for stereo.
long long chainLatencyFrames(const std::string& preset);

}  // namespace aurelune::cli
