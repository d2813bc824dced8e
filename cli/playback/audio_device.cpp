#include "cli/playback/audio_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

// Frames per write; bounds how long a stop waits for a write to return.
constexpr int kLongestWrite = 2048;

// While PortAudio looks for devices, its back ends (ALSA, JACK, OSS) report
// every one they do not find on standard error. Those lines say nothing the
// user can act on; the error this host reports does.
class QuietStandardError {
public:
    QuietStandardError() {
        saved_ = dup(STDERR_FILENO);
        const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nothing >= 0) dup2(nothing, STDERR_FILENO);
        if (nothing >= 0) close(nothing);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

const char* const kUseOutputHint = "; use --output FILE to write what would be played instead";

std::string paText(PaError error) { return Pa_GetErrorText(error); }

PaError openStream(PaStream** stream, PaDeviceIndex device, int channels, int sampleRate) {
    PaStreamParameters output{};
    output.device = device;
    output.channelCount = channels;
    output.sampleFormat = paInt16;
    output.suggestedLatency = Pa_GetDeviceInfo(device)->defaultHighOutputLatency;
    output.hostApiSpecificStreamInfo = nullptr;
    return Pa_OpenStream(stream, nullptr, &output, sampleRate, paFramesPerBufferUnspecified,
                         paNoFlag, nullptr, nullptr);
}

}  // namespace

AudioDevice::AudioDevice(int channels, int sampleRate)
    : channels_(channels), deviceChannels_(channels) {
    PaError error = paNoError;
    {
        const QuietStandardError quiet;
        error = Pa_Initialize();
    }
    if (error != paNoError)
        throw CliError("no audio output device: PortAudio cannot start (" + paText(error) + ")" +
                       kUseOutputHint);

    try {
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        if (device == paNoDevice)
            throw CliError(std::string("no audio output device: PortAudio finds none") +
                           kUseOutputHint);
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        name_ = std::string(info->name) + " (" + (api != nullptr ? api->name : "?") + ")";

        {
            const QuietStandardError quiet;
            error = openStream(&stream_, device, channels, sampleRate);
            if (error == paInvalidChannelCount && channels == 1) {
                deviceChannels_ = 2;
                error = openStream(&stream_, device, 2, sampleRate);
            }
        }
        if (error != paNoError)
            throw CliError("the audio output " + name_ + " cannot play " +
                           std::to_string(channels) + "-channel 16-bit audio at " +
                           std::to_string(sampleRate) + " Hz: " + paText(error) + kUseOutputHint);
        if (const PaStreamInfo* stream = Pa_GetStreamInfo(stream_); stream != nullptr)
            outputLatency_ = stream->outputLatency;
        error = Pa_StartStream(stream_);
        if (error != paNoError)
            throw CliError("the audio output " + name_ + " does not start: " + paText(error));
        running_ = true;
    } catch (...) {
        if (stream_ != nullptr) Pa_CloseStream(stream_);
        Pa_Terminate();
        throw;
    }
}

AudioDevice::~AudioDevice() {
    if (running_) Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
    Pa_Terminate();
}

void AudioDevice::play(const int16_t* samples, int frames, const std::atomic<bool>& stop) {
    for (int done = 0; done < frames && !stop.load();) {
        const int count = std::min(kLongestWrite, frames - done);
        const int16_t* data = samples + static_cast<std::size_t>(done) * channels_;
        if (deviceChannels_ != channels_) {
            widened_.resize(static_cast<std::size_t>(count) * 2);
            for (int i = 0; i < count; ++i) widened_[2 * i] = widened_[2 * i + 1] = data[i];
            data = widened_.data();
        }
        const PaError error = Pa_WriteStream(stream_, data, static_cast<unsigned long>(count));
        // An underflow only means the device ran dry for a moment (the
        // window thread or the system kept this thread waiting): play on.
        if (error != paNoError && error != paOutputUnderflowed)
            throw CliError("audio output failed: " + paText(error));
        done += count;
    }
}

void AudioDevice::finish(bool interrupted) {
    if (!running_) return;
    running_ = false;
    const PaError error = interrupted ? Pa_AbortStream(stream_) : Pa_StopStream(stream_);
    if (error != paNoError && !interrupted)
        throw CliError("audio output failed at the end: " + paText(error));
}

}  // namespace aurelune::cli
