#include "cli/station/sound_card_output.h"

#include <vector>

#include "cli/station/portaudio_session.h"
#include "cli/station/station_log.h"

namespace aurelune::cli::station {

SoundCardOutput::SoundCardOutput(const SoundCardConfig& config, int sampleRate, int channels, int blockFrames)
    : StationOutput("sound card", sampleRate, channels,
                    std::max(config.latencySeconds, 2.0 * blockFrames / sampleRate)),
      config_(config),
      blockFrames_(blockFrames) {}

SoundCardOutput::~SoundCardOutput() { stop(); }

std::string SoundCardOutput::status() const { return playing_.load() ? "playing" : "not playing (see the log)"; }

bool SoundCardOutput::open(std::string& error) {
    if (!portAudioReady(error)) return false;
    std::string found;
    const PaDeviceIndex device = findDevice(config_.device, false, found);
    if (device == paNoDevice) {
        error = "no output device '" + config_.device + "'";
        return false;
    }
    PaStreamParameters output{};
    output.device = device;
    output.channelCount = channels();
    output.sampleFormat = paInt16;
    output.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowOutputLatency;
    PaError made = Pa_OpenStream(&stream_, nullptr, &output, sampleRate(), static_cast<unsigned long>(blockFrames_),
                                 paNoFlag, nullptr, nullptr);
    if (made == paNoError) made = Pa_StartStream(stream_);
    if (made != paNoError) {
        if (stream_ != nullptr) Pa_CloseStream(stream_);
        stream_ = nullptr;
        error = found + ": " + Pa_GetErrorText(made);
        return false;
    }
    logInfo("sound card: playing on " + found);
    return true;
}

void SoundCardOutput::run() {
    std::vector<std::int16_t> block(static_cast<std::size_t>(blockFrames_) * channels());
    std::string lastError;
    while (!stopping()) {
        std::string error;
        if (!open(error)) {
            if (error != lastError) logWarning("sound card: " + error + "; trying again every 2 s");
            lastError = error;
            // Meanwhile the programme goes on without it.
            for (int i = 0; i < 100 && !stopping(); ++i) {
                ring().clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            continue;
        }
        lastError.clear();
        playing_.store(true);
        while (waitFor(block.size(), 0.5)) {
            const std::size_t got = ring().read(block.data(), block.size());
            if (got == 0) continue;
            const PaError written = Pa_WriteStream(stream_, block.data(), static_cast<unsigned long>(got / channels()));
            if (written != paNoError && written != paOutputUnderflowed) {
                logWarning(std::string("sound card: ") + Pa_GetErrorText(written) + "; opening it again");
                break;
            }
        }
        playing_.store(false);
        Pa_AbortStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }
}

}  // namespace aurelune::cli::station
