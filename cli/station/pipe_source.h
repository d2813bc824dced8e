#pragma once
// Raw PCM from a named pipe (or any file that is read as it grows) as a
// programme source: 16-bit little-endian values, interleaved, at the
// station's rate and channel count, as `arecord -t raw -f S16_LE`, `ffmpeg
// -f s16le` or another program writes them. It runs on its own time, like a
// capture device: what arrives while it is not on air is thrown away, and
// when the writer goes away the pipe is opened again for the next one.
//
// It is also the stand-in for a live input where no capture device can be
// had (a test machine): fail-over sees it exactly as it sees the device,
// silent when nothing or silence arrives.

#include "cli/station/programme_source.h"
#include "cli/station/station_config.h"

namespace aurelune::cli::station {

class PipeSource : public ProgrammeSource {
public:
    PipeSource(const SourceConfig& config, int sampleRate, int channels);
    ~PipeSource() override;

    const char* kind() const override { return "pipe"; }
    bool runsOnItsOwnTime() const override { return true; }

protected:
    void run() override;

private:
    SourceConfig config_;
};

}  // namespace aurelune::cli::station
