#pragma once
// Loading one of the executable's own modules (play, plot) from the module
// folder and finding its one export.

#include <cstring>
#include <string>

namespace aurelune::cli {

// Loads `fileName` from moduleFolder() for the rest of the process and
// returns the address of its export `entryName`. Throws CliError
// ("<unavailable>: <reason>", e.g. "play is not available: ...") when it
// is missing or broken.
void* loadModuleEntry(const char* fileName, const char* entryName, const std::string& unavailable);

// The same, as the entry's function type.
template <class Entry>
Entry loadModuleFunction(const char* fileName, const char* entryName, const std::string& unavailable) {
    void* symbol = loadModuleEntry(fileName, entryName, unavailable);
    Entry entry = nullptr;
    static_assert(sizeof entry == sizeof symbol, "function and object pointers differ");
    std::memcpy(&entry, &symbol, sizeof entry);
    return entry;
}

}  // namespace aurelune::cli
