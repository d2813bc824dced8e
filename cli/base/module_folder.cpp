#include "cli/base/module_folder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace aurelune::cli {
namespace {

constexpr const char* kPluginFileName = "dsp_aurelune.so";

bool isFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string executableFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string();
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string moduleFolder() {
    const std::string folder = executableFolder();
    if (folder.empty()) return folder;
    if (isFile(folder + "/" + kPluginFileName)) return folder;
    // The executable's folder is a real path (the kernel resolved every link
    // in it), so ".." can be taken away by the text alone.
    const std::string installed =
        std::filesystem::path(folder + "/" + kInstalledModuleFolder).lexically_normal().string();
    if (isFolder(installed)) return installed;
    // A lone copy of the executable: what is missing is named next to it.
    return folder;
}

}  // namespace aurelune::cli
