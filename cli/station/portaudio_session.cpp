#include "cli/station/portaudio_session.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace aurelune::cli::station {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string describe(PaDeviceIndex index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    const PaHostApiInfo* host = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    return std::string(info != nullptr ? info->name : "?") + " (" + (host != nullptr ? host->name : "?") + ")";
}

}  // namespace

// ALSA's and JACK's own complaints while PortAudio looks at every host API
// (no card 0, no JACK server) would go to standard error in their own form;
// what matters reaches the log as our own line (no such device).
namespace {
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}
}  // namespace

bool portAudioReady(std::string& error) {
    static std::once_flag once;
    static PaError result = paNoError;
    std::call_once(once, [] {
        snd_lib_error_set_handler(quietAlsa);
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
        result = Pa_Initialize();
    });
    if (result != paNoError) error = std::string("PortAudio: ") + Pa_GetErrorText(result);
    return result == paNoError;
}

PaDeviceIndex findDevice(const std::string& name, bool input, std::string& found) {
    if (name.empty() || lower(name) == "default") {
        const PaDeviceIndex index = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
        if (index != paNoDevice) found = describe(index);
        return index;
    }
    const std::string wanted = lower(name);
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex index = 0; index < count; ++index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info == nullptr || (input ? info->maxInputChannels : info->maxOutputChannels) <= 0) continue;
        if (lower(info->name).find(wanted) != std::string::npos) {
            found = describe(index);
            return index;
        }
    }
    return paNoDevice;
}

}  // namespace aurelune::cli::station
