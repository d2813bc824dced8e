#pragma once
// A playlist as a programme source: an M3U file (one path or URL-less line
// per track, '#' lines ignored, relative paths from the list's folder) or a
// folder (its files and those of its subfolders in name order, pictures and
// texts left out), read again at every round so that an edited list takes
// effect at its next round. Every format the decoders read (audio_input.h);
// tracks at the station's rate and channel count follow each other to the
// sample (gapless), others are converted (format_converter.h).
//
// A track that cannot be opened or breaks off is logged and skipped; the
// station goes on with the next. A round without any playable track is
// logged and tried again after a pause; without `loop` the source finishes
// after its last track.
//
// The playlist waits: its thread decodes only as far as its ring (two
// seconds) ahead of what went on air, so it keeps its place while another
// source is on air.

#include <string>
#include <vector>

#include "cli/station/programme_source.h"
#include "cli/station/station_config.h"

namespace aurelune::cli::station {

// The tracks of an M3U file or a folder. Throws CliError when it cannot be read.
std::vector<std::string> playlistTracks(const std::string& path);

class PlaylistSource : public ProgrammeSource {
public:
    PlaylistSource(const SourceConfig& config, int sampleRate, int channels);
    ~PlaylistSource() override;

    const char* kind() const override { return "playlist"; }
    bool runsOnItsOwnTime() const override { return false; }

protected:
    void run() override;

private:
    // Plays one track to its end; false when it could not be played.
    bool play(const std::string& path);

    SourceConfig config_;
};

}  // namespace aurelune::cli::station
