#include "cli/station/playlist_source.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <random>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "cli/audio_files/audio_input.h"
#include "cli/base/cli_error.h"
#include "cli/station/config_file.h"
#include "cli/station/format_converter.h"
#include "cli/station/station_log.h"

namespace aurelune::cli::station {
namespace {

constexpr int kDecodeFrames = 4096;

bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// What a music folder holds besides its tracks.
bool isBesidesMusic(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = name.substr(dot + 1);
    for (const char* other : {"jpg", "jpeg", "png", "gif", "bmp", "webp", "txt", "nfo", "cue", "log",
                              "m3u", "m3u8", "pls", "pdf", "md", "sfv", "md5", "ini", "db"})
        if (strcasecmp(extension.c_str(), other) == 0) return true;
    return false;
}

void addFolder(const std::string& folder, std::vector<std::string>& tracks, int depth) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) throw CliError(systemErrorText(folder, errno));
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') continue;
        names.push_back(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        if (isFolder(path)) {
            if (depth < 8) addFolder(path, tracks, depth + 1);
        } else if (!isBesidesMusic(name)) {
            tracks.push_back(path);
        }
    }
}

std::string titleOf(const AudioInput& input, const std::string& path) {
    const std::string artist = input.tags().value("artist");
    const std::string title = input.tags().value("title");
    if (!title.empty()) return artist.empty() ? title : artist + " - " + title;
    std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

std::vector<std::string> playlistTracks(const std::string& path) {
    std::vector<std::string> tracks;
    if (isFolder(path)) {
        addFolder(path, tracks, 0);
        return tracks;
    }
    std::ifstream list(path);
    if (!list) throw CliError(systemErrorText(path, errno));
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string line;
    bool first = true;
    while (std::getline(list, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        tracks.push_back(resolvedPath(folder, line.substr(start)));
    }
    return tracks;
}

PlaylistSource::PlaylistSource(const SourceConfig& config, int sampleRate, int channels)
    : ProgrammeSource(config.name, sampleRate, channels, 2.0), config_(config) {}

PlaylistSource::~PlaylistSource() { stop(); }

void PlaylistSource::run() {
    std::mt19937 shuffler(std::random_device{}());
    while (!stopping()) {
        std::vector<std::string> tracks;
        try {
            tracks = playlistTracks(config_.path);
        } catch (const CliError& error) {
            logError("source " + name() + ": " + error.what());
        }
        if (config_.shuffle) std::shuffle(tracks.begin(), tracks.end(), shuffler);
        int played = 0;
        for (const std::string& track : tracks) {
            if (stopping()) return;
            if (play(track)) ++played;
        }
        if (stopping()) return;
        if (!config_.loop) {
            logNotice("source " + name() + ": the playlist has ended");
            finish();
            return;
        }
        if (played == 0) {
            logError("source " + name() + ": no playable track in " + config_.path + "; trying again in 5 s");
            if (!pause(5.0)) return;
        }
    }
}

bool PlaylistSource::play(const std::string& path) {
    try {
        AudioInput input(path, true);
        const int channels = input.requireMonoOrStereo("played");
        FormatConverter converter(input.sampleRate(), channels, sampleRate(), this->channels());
        beginTrack({titleOf(input, path), path});
        logInfo("source " + name() + ": next track " + path);
        std::vector<std::int16_t> block(static_cast<std::size_t>(kDecodeFrames) * channels);
        long long frames = 0;
        int converted = 0;
        for (;;) {
            const int got = input.read(block.data(), kDecodeFrames);
            if (got > 0) {
                const std::int16_t* out = converter.convert(block.data(), got, converted);
                if (converted > 0 && !deliver(out, converted)) return true;
            }
            frames += got;
            if (got < kDecodeFrames) break;
        }
        // What the resampler still holds of the track's end.
        const std::int16_t* rest = converter.convert(nullptr, 0, converted);
        if (converted > 0 && !deliver(rest, converted)) return true;
        if (!input.warning().empty()) logWarning("source " + name() + ": " + input.warning());
        if (frames == 0) {
            noteBadTrack();
            logWarning("source " + name() + ": skipped " + path + ": no audio in it");
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        noteBadTrack();
        logWarning("source " + name() + ": skipped " + path + ": " + error.what());
        return false;
    }
}

}  // namespace aurelune::cli::station
