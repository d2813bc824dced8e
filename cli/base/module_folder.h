#pragma once
// Where the executable finds the libraries it loads at run time: the plug-in
// (dsp_aurelune.so, with its window module dsp_aurelune_qt.so beside it) and
// the play module (aurelune_play.so).
//
// In a build folder they sit next to the executable. Installed, the
// executable is <prefix>/bin/aurelune and they are in <prefix>/lib/aurelune,
// found relative to the executable's own location, so an installed tree can
// be moved to another prefix as a whole. Only the kernel's record of the
// running executable counts: no search path or variable of the user's
// environment can point the host at other libraries.

#include <string>

namespace aurelune::cli {

// The folder of the installed libraries, relative to the executable's folder.
constexpr const char* kInstalledModuleFolder = "../lib/aurelune";

// The folder of the running executable (symbolic links resolved); empty when
// it cannot be found.
std::string executableFolder();

// The executable's folder when the plug-in is there, else the installed
// module folder relative to it when that exists, else the executable's folder
// again (a lone copy, whose missing libraries are then named next to it);
// empty when the executable's folder is unknown.
std::string moduleFolder();

}  // namespace aurelune::cli
