#pragma once
// PortAudio for the station's live input and sound card: the library
// initialised once for the process (its initialisation is not safe from two
// threads at once) and the device a configuration names: "default" (the
// host's default input or output), or the first device whose name holds
// the text given, without regard to case. PortAudio reaches PipeWire,
// JACK and ALSA (and PulseAudio through ALSA) underneath.

#include <portaudio.h>

#include <string>

namespace aurelune::cli::station {

// Initialises PortAudio once; false (with the reason) when it cannot be.
bool portAudioReady(std::string& error);

// The device `name` names with input (or output) channels, or paNoDevice;
// `found` receives its name and host API ("USB Audio (ALSA)").
PaDeviceIndex findDevice(const std::string& name, bool input, std::string& found);

}  // namespace aurelune::cli::station
