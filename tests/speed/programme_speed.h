#pragma once
// The speed of a plug-in module as a player sees it: a minute (or any length)
// of music-like stereo programme at 44.1 kHz through the module's
// modifySamples in 576-frame blocks, timed inside the calls only. Portable:
// the same code times the Windows DLL under Wine and the Linux plug-in.

#include <cstdint>
#include <vector>

#include "host/plugin_api.h"

namespace aurelune::speed {

struct SpeedResult {
    double audioSeconds = 0.0;   // programme length
    double secondsInside = 0.0;  // time inside modifySamples, best of the runs
    double realTimeFactor() const { return secondsInside > 0 ? audioSeconds / secondsInside : 0.0; }
};

// A clock in seconds from any start.
using SecondsClock = double (*)();

// Wall time (the default): what every platform has.
double wallSeconds();

// The demo programme (chords, bass, drums, an out-of-phase section and a
// stereo pad), interleaved stereo, repeated to `seconds`.
std::vector<std::int16_t> programme(double seconds);

// Runs the programme `runs` times through `module` (initialised by the
// caller), timing each call with `now`, and keeps the fastest run: on a
// shared machine a run now and then loses time to others.
SpeedResult timeModifySamples(PluginModule* module, double seconds, int runs,
                              SecondsClock now = wallSeconds);

}  // namespace aurelune::speed
