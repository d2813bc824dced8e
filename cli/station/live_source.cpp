#include "cli/station/live_source.h"

#include "cli/station/portaudio_session.h"
#include "cli/station/station_log.h"

namespace aurelune::cli::station {
namespace {

constexpr unsigned long kCallbackFrames = 256;

int onCapture(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
              PaStreamCallbackFlags, void* source) {
    if (input != nullptr) static_cast<LiveSource*>(source)->captured(static_cast<const std::int16_t*>(input), frames);
    return paContinue;
}

}  // namespace

LiveSource::LiveSource(const SourceConfig& config, int sampleRate, int channels)
    : ProgrammeSource(config.name, sampleRate, channels, 0.5), config_(config) {}

LiveSource::~LiveSource() { stop(); }

void LiveSource::captured(const std::int16_t* frames, unsigned long count) {
    if (deviceChannels_ == channels()) {
        deliver(frames, static_cast<int>(count));
        return;
    }
    // A mono device on a stereo station: the value on both channels.
    const unsigned long n = std::min<unsigned long>(count, kCallbackFrames);
    for (unsigned long i = 0; i < n; ++i) widened_[2 * i] = widened_[2 * i + 1] = frames[i];
    deliver(widened_.data(), static_cast<int>(n));
}

bool LiveSource::open(std::string& error) {
    if (!portAudioReady(error)) return false;
    std::string found;
    const PaDeviceIndex device = findDevice(config_.device, true, found);
    if (device == paNoDevice) {
        error = "no capture device '" + config_.device + "'";
        return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    deviceChannels_ = std::min(channels(), std::max(1, info->maxInputChannels));
    widened_.assign(2 * kCallbackFrames, 0);
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = deviceChannels_;
    input.sampleFormat = paInt16;
    input.suggestedLatency = info->defaultLowInputLatency;
    const PaError made = Pa_OpenStream(&stream_, &input, nullptr, sampleRate(), kCallbackFrames, paNoFlag, onCapture, this);
    if (made != paNoError) {
        stream_ = nullptr;
        error = found + ": " + Pa_GetErrorText(made);
        return false;
    }
    const PaError started = Pa_StartStream(stream_);
    if (started != paNoError) {
        Pa_CloseStream(stream_);
        stream_ = nullptr;
        error = found + ": " + Pa_GetErrorText(started);
        return false;
    }
    logInfo("source " + name() + ": capturing from " + found + " at " + std::to_string(sampleRate()) + " Hz");
    return true;
}

void LiveSource::run() {
    std::string lastError;
    while (!stopping()) {
        std::string error;
        if (open(error)) {
            lastError.clear();
            beginTrack({name(), config_.device});
            // Watch the stream: a device that went away ends it.
            while (!stopping() && Pa_IsStreamActive(stream_) == 1) pause(0.2);
            if (!stopping()) logWarning("source " + name() + ": the capture device stopped; opening it again");
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        } else if (error != lastError) {
            logWarning("source " + name() + ": " + error + "; trying again every 2 s");
            lastError = error;
        }
        if (!pause(2.0)) return;
    }
}

}  // namespace aurelune::cli::station
