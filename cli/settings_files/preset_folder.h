#pragma once
// The presets that ship with Aurelune, found by name (--preset
// broadcast-loud) and listed (`aurelune presets`). In a build folder they
// sit in presets/ next to the executable (copied there by the build);
// installed, the executable is <prefix>/bin/aurelune and they are in
// <prefix>/share/aurelune/presets, found relative to the executable's own
// location as the modules are (module_folder.h).

#include <string>
#include <vector>

namespace aurelune::cli {

// The folder of the installed presets, relative to the executable's folder.
constexpr const char* kInstalledPresetFolder = "../share/aurelune/presets";

// The preset folder; empty when there is none.
std::string presetFolder();

// The names of the presets in it (file names without ".ini"), sorted.
std::vector<std::string> presetNames();

// The file of preset `name` ("broadcast-loud", or with ".ini"); throws
// UsageError naming the presets there are, with a "did you mean".
std::string presetPath(const std::string& name);

// The preset's own description: its leading comment lines, without the
// comment marks; empty when it has none.
std::vector<std::string> presetDescription(const std::string& path);

}  // namespace aurelune::cli
