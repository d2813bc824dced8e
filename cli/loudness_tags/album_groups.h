#pragma once
// Which tracks of a run are an album, gated as one programme for the album
// gain:
//
//   none     every track on its own (track gains only)
//   folder   the tracks of one folder (as named: a/b.flac and a/c.flac)
//   tag      the tracks with one album title and album artist (no album
//            artist: one album title within one folder); a track without
//            an album title is on its own
//
// Tracks named in an album list (--album LIST) are that album whatever the
// rule; a track in two lists is refused.

#include <cstddef>
#include <string>
#include <vector>

namespace aurelune::cli {

enum class AlbumRule { none, folder, tag };

struct AlbumKey {
    std::string path;
    std::string album;        // tag rule: read from the file ("" also when unreadable)
    std::string albumArtist;
    int list = -1;            // the album list naming it, -1: none
};

struct AlbumGroup {
    std::vector<std::size_t> tracks;  // positions in the keys, in their order
    bool album = false;               // an album gain is written
    std::string name;                 // the folder, the album's title or the list's name
};

// Groups in the order of their first track.
std::vector<AlbumGroup> albumGroups(const std::vector<AlbumKey>& keys, AlbumRule rule,
                                    const std::vector<std::string>& listNames);

// The folder part of a path as named ("." for a bare name).
std::string folderPart(const std::string& path);

}  // namespace aurelune::cli
