#pragma once
// The default audio output through PortAudio (which reaches PipeWire,
// PulseAudio or ALSA underneath): a blocking 16-bit stream at the file's own
// rate, opened with PortAudio's default buffering for playing files (its
// suggested "high" output latency, buffer size left to the host API).
// Mono goes out as mono, or on both channels of a device that takes only
// stereo.

#include <portaudio.h>

#include <string>
#include <vector>

#include "cli/playback/playback_sink.h"

namespace aurelune::cli {

class AudioDevice : public PlaybackSink {
public:
    // Opens and starts the stream. Throws CliError, saying so plainly, when
    // there is no output device or it refuses the format.
    AudioDevice(int channels, int sampleRate);
    ~AudioDevice() override;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // "NAME (HOST API)"
    const std::string& name() const { return name_; }
    // Seconds from a write to the speaker, as the stream reports it.
    double outputLatency() const { return outputLatency_; }

    void play(const int16_t* samples, int frames, const std::atomic<bool>& stop) override;
    void finish(bool interrupted) override;

private:
    PaStream* stream_ = nullptr;
    int channels_;
    int deviceChannels_;
    std::string name_;
    double outputLatency_ = 0.0;
    std::vector<int16_t> widened_;  // mono spread to two channels
    bool running_ = false;
};

}  // namespace aurelune::cli
