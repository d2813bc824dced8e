#pragma once
// The speed of a plug-in module as a player sees it: a minute (or any length)
// of music-like stereo programme at 44.1 kHz through the module's
// modifySamples in 576-frame blocks, timed inside the calls only. Portable:
// the same code times the Windows DLL under Wine and the Linux plug-in.

#include "host/plugin_api.h"

namespace aurelune::speed {

struct SpeedResult {
    double audioSeconds = 0.0;   // programme length
    double secondsInside = 0.0;  // wall time inside modifySamples, best of the runs
    double realTimeFactor() const { return secondsInside > 0 ? audioSeconds / secondsInside : 0.0; }
};

// Runs the programme `runs` times through `module` (initialised by the
// caller) and keeps the fastest run: on a shared machine a run now and then
// loses time to others.
SpeedResult timeModifySamples(PluginModule* module, double seconds, int runs);

}  // namespace aurelune::speed
