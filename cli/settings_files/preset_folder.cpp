#include "cli/settings_files/preset_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cli/base/cli_error.h"
#include "cli/base/closest_match.h"
#include "cli/base/module_folder.h"

namespace aurelune::cli {
namespace {

constexpr const char* kExtension = ".ini";

bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string presetFolder() {
    const std::string folder = executableFolder();
    if (folder.empty()) return folder;
    if (isFolder(folder + "/presets")) return folder + "/presets";
    // The executable's folder is a real path, so ".." goes by the text alone.
    const std::string installed =
        std::filesystem::path(folder + "/" + kInstalledPresetFolder).lexically_normal().string();
    return isFolder(installed) ? installed : std::string();
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    const std::string folder = presetFolder();
    if (folder.empty()) return names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (endsWith(name, kExtension) && entry.is_regular_file(error))
            names.push_back(name.substr(0, name.size() - std::string(kExtension).size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string presetPath(const std::string& given) {
    const std::string name = endsWith(given, kExtension) ? given.substr(0, given.size() - 4) : given;
    const std::vector<std::string> names = presetNames();
    if (std::find(names.begin(), names.end(), name) != names.end())
        return presetFolder() + "/" + name + kExtension;
    if (names.empty())
        throw UsageError("--preset " + given + ": no presets are installed beside aurelune (" +
                         std::string(kInstalledPresetFolder) + "); name a file with --settings");
    std::string list;
    for (const std::string& each : names) list += (list.empty() ? "" : ", ") + each;
    const std::string best = closestMatch(name, names);
    throw UsageError("--preset " + given + ": no such preset" +
                     (best.empty() ? "" : "; did you mean '" + best + "'?") + " (there are: " + list +
                     "; see 'aurelune presets')");
}

std::vector<std::string> presetDescription(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream stream(path);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || (line[0] != ';' && line[0] != '#')) break;
        std::size_t from = 1;
        while (from < line.size() && line[from] == ' ') ++from;
        lines.push_back(line.substr(from));
    }
    return lines;
}

}  // namespace aurelune::cli
