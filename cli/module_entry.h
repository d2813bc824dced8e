#pragma once
// Loading one of the executable's own modules (play, plot) from the module
// folder and finding its one export.

#include <string>

namespace aurelune::cli {

// Loads `fileName` from moduleFolder() for the rest of the process and
// returns the address of its export `entryName`. Throws CliError
// ("<unavailable>: <reason>", e.g. "play is not available: ...") when it
// is missing or broken.
void* loadModuleEntry(const char* fileName, const char* entryName, const std::string& unavailable);

}  // namespace aurelune::cli
