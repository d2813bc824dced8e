#pragma once
// A capture device as a programme source, through PortAudio (PipeWire,
// JACK, ALSA): 16-bit frames at the station's rate and channels from the
// device's callback straight into the source's ring (lock-free, no
// allocation: the callback is the device's real-time thread). It runs on
// its own time: what comes while it is not on air is thrown away. A device
// that cannot be opened, or that stops (unplugged, its server gone), is
// logged and opened again every two seconds; meanwhile fail-over sees the
// input missing and the next source is on air.

#include <portaudio.h>

#include "cli/station/programme_source.h"
#include "cli/station/station_config.h"

namespace aurelune::cli::station {

class LiveSource : public ProgrammeSource {
public:
    LiveSource(const SourceConfig& config, int sampleRate, int channels);
    ~LiveSource() override;

    const char* kind() const override { return "live"; }
    bool runsOnItsOwnTime() const override { return true; }

    // PortAudio's callback: the frames into the ring.
    void captured(const std::int16_t* frames, unsigned long count);

protected:
    void run() override;

private:
    // Opens the device; false with the reason.
    bool open(std::string& error);

    SourceConfig config_;
    PaStream* stream_ = nullptr;
    int deviceChannels_ = 2;
    std::vector<std::int16_t> widened_;  // a mono device's frames on both channels
};

}  // namespace aurelune::cli::station
