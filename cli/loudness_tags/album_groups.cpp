#include "cli/loudness_tags/album_groups.h"

#include <map>
#include <tuple>

namespace aurelune::cli {

std::string folderPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::vector<AlbumGroup> albumGroups(const std::vector<AlbumKey>& keys, AlbumRule rule,
                                    const std::vector<std::string>& listNames) {
    std::vector<AlbumGroup> groups;
    // The group of each kind of key, by its position in `groups`.
    std::map<std::tuple<int, std::string, std::string>, std::size_t> found;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const AlbumKey& key = keys[i];
        std::tuple<int, std::string, std::string> kind;
        std::string name;
        if (key.list >= 0) {
            kind = {0, std::to_string(key.list), ""};
            name = key.list < static_cast<int>(listNames.size()) ? listNames[static_cast<std::size_t>(key.list)] : "";
        } else if (rule == AlbumRule::folder) {
            name = folderPart(key.path);
            kind = {1, name, ""};
        } else if (rule == AlbumRule::tag && !key.album.empty()) {
            name = key.album;
            kind = {2, key.album, key.albumArtist.empty() ? "\n" + folderPart(key.path) : key.albumArtist};
        } else {
            groups.push_back({{i}, false, key.path});
            continue;
        }
        const auto at = found.find(kind);
        if (at != found.end()) {
            groups[at->second].tracks.push_back(i);
        } else {
            found.emplace(kind, groups.size());
            groups.push_back({{i}, true, name});
        }
    }
    return groups;
}

}  // namespace aurelune::cli
