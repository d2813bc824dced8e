#include "cli/hosting/plugin_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/base/cli_error.h"
#include "cli/base/module_folder.h"

namespace aurelune::cli {
namespace {

constexpr const char* kPluginFileName = "dsp_aurelune.so";

std::string lastLoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown loader error";
}

}  // namespace

std::string defaultPluginPath() {
    const std::string folder = moduleFolder();
    return (folder.empty() ? std::string(".") : folder) + "/" + kPluginFileName;
}

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    // A name without a slash would make dlopen search the library path; the
    // user named a file, so load exactly that file.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;

    struct stat status {};
    if (stat(loadPath.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT)
            throw CliError("plug-in not found: " + path +
                           (path == defaultPluginPath() ? " (name one with --plugin PATH)" : ""));
        throw CliError("plug-in " + systemErrorText(path, error));
    }
    if (S_ISDIR(status.st_mode)) throw CliError("plug-in " + path + " is a folder, not a library");

    // RTLD_NODELETE: the plug-in keeps its processors for the life of the
    // process and never frees them, so its image stays mapped after dlclose.
    handle_ = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) throw CliError("cannot load plug-in: " + lastLoaderError());

    dlerror();
    void* symbol = dlsym(handle_, AURELUNE_PLUGIN_EXPORT_NAME);
    if (symbol == nullptr) {
        dlclose(handle_);
        throw CliError(path + " is not a DSP plug-in: it has no " AURELUNE_PLUGIN_EXPORT_NAME
                              " export");
    }
    PluginGetHeaderFunction getHeader = nullptr;
    static_assert(sizeof getHeader == sizeof symbol, "function and object pointers differ");
    std::memcpy(&getHeader, &symbol, sizeof getHeader);

    header_ = getHeader();
    if (header_ == nullptr || header_->getModule == nullptr) {
        dlclose(handle_);
        throw CliError(path + ": " AURELUNE_PLUGIN_EXPORT_NAME " returned no usable header");
    }
}

PluginLibrary::~PluginLibrary() { dlclose(handle_); }

PluginModule* PluginLibrary::module(int index) const { return header_->getModule(index); }

void PluginLibrary::requireInterfaceVersion() const {
    if (header_->version == AURELUNE_PLUGIN_INTERFACE_VERSION) return;
    char reason[160];
    std::snprintf(reason, sizeof reason, "plug-in interface version 0x%x is not the supported 0x%x",
                  static_cast<unsigned>(header_->version),
                  static_cast<unsigned>(AURELUNE_PLUGIN_INTERFACE_VERSION));
    throw CliError(path_ + ": " + reason);
}

}  // namespace aurelune::cli
