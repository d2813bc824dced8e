#pragma once
// What a run asks of its sound processor (sound_processor.h): which one, the
// settings it starts from, and whether the delivery stage's limiter holds a
// ceiling whatever those settings say.

#include <string>

namespace aurelune::cli {

struct ProcessorOptions {
    std::string pluginPath;    // a plug-in library to drive; empty: the engine's own chain
    std::string settingsPath;  // a settings file to start from; empty: the user's tonalith.ini
    int moduleIndex = 1;       // the plug-in's module; the engine sounds as 0 and 1 alike
    // The delivery limiter on at `ceilingDbtp` (dBTP), with the settings
    // file's [Delivery] gain, unless the run finds the gain itself
    // (`runSetsGain`, process --loudness: the search starts from 0 dB).
    bool limit = false;
    double ceilingDbtp = -1.0;
    bool runSetsGain = false;
};

}  // namespace aurelune::cli
