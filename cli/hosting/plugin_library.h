#pragma once
// The plug-in library as a media player sees it: a shared object found by
// path, opened with dlopen, reached only through its one export
// winampDSPGetHeader2 and the header record that export returns.

#include <string>

#include "host/plugin_api.h"

namespace aurelune::cli {

// dsp_aurelune.so next to the running executable, or where it is installed
// relative to it (see module_folder.h).
std::string defaultPluginPath();

// The plug-in named with --plugin, or the default one when none was named.
inline std::string pluginPathOrDefault(const std::string& named) {
    return named.empty() ? defaultPluginPath() : named;
}

class PluginLibrary {
public:
    // Throws CliError when the file is missing, is no loadable library, lacks
    // the export or returns no header.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }
    void* handle() const { return handle_; }
    PluginHeader& header() const { return *header_; }

    // Module record `index`, or null when the plug-in has none.
    PluginModule* module(int index) const;

    // Throws CliError unless the header follows the interface this host speaks.
    void requireInterfaceVersion() const;

private:
    std::string path_;
    void* handle_ = nullptr;
    PluginHeader* header_ = nullptr;
};

}  // namespace aurelune::cli
