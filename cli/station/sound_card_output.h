#pragma once
// The programme on a sound card, through PortAudio: a blocking 16-bit
// stream at the station's rate on its own thread, fed from its ring. With
// `clock = sound-card` the ring is as long as latency_seconds and the audio
// thread waits for room in it, so the card's own clock paces the station
// (no drift between the two); otherwise the card plays what comes and a
// card slower than the wall clock loses a little now and then (counted).
// A card that cannot be opened or stops is logged and opened again every
// two seconds.

#include <portaudio.h>

#include "cli/station/station_config.h"
#include "cli/station/station_output.h"

namespace aurelune::cli::station {

class SoundCardOutput : public StationOutput {
public:
    SoundCardOutput(const SoundCardConfig& config, int sampleRate, int channels, int blockFrames);
    ~SoundCardOutput() override;

    std::string status() const override;

protected:
    void run() override;

private:
    bool open(std::string& error);

    SoundCardConfig config_;
    int blockFrames_;
    PaStream* stream_ = nullptr;
    std::atomic<bool> playing_{false};
};

}  // namespace aurelune::cli::station
