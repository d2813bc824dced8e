#pragma once
// A network stream as a programme source: an HTTP or Icecast URL (any
// protocol and format FFmpeg's libavformat reads: MP3, Ogg, AAC, FLAC, WAV
// over HTTP, HLS, ...), decoded and converted to the station's rate and
// channels. It runs on its own time like a live input: read at every block,
// kept only when on air; but it waits for room instead of dropping audio,
// so a server that sends faster than real time (a file) is held back by
// TCP rather than cut.
//
// Its title is the stream's own (Icecast's StreamTitle, asked for with
// "Icy-MetaData: 1"), else its name. When the stream breaks off, ends or
// cannot be opened it is logged and tried again after a pause that doubles
// from 1 s to 8 s; meanwhile fail-over sees it missing. Every wait on the
// network (opening, reading) gives up after 5 s, and at once when the
// station stops.

#include "cli/station/programme_source.h"
#include "cli/station/station_config.h"

namespace aurelune::cli::station {

class StreamSource : public ProgrammeSource {
public:
    StreamSource(const SourceConfig& config, int sampleRate, int channels);
    ~StreamSource() override;

    const char* kind() const override { return "stream"; }
    bool runsOnItsOwnTime() const override { return true; }
    bool waitsForRoom() const override { return true; }

protected:
    void run() override;

private:
    // Plays the stream until it ends or fails; the reason in `error`
    // (empty at a clean end). True when any audio came.
    bool play(std::string& error);

    SourceConfig config_;
};

}  // namespace aurelune::cli::station
