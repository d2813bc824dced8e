#pragma once
// Everything the plug-in keeps for the life of the process, declared in one
// place. Built once when the library is loaded, in this order: the stereo
// image processor, the multiband compressor (which also writes the default
// band parameters), the singleband compressor, then the input-meter delay ring
// sized from the three latencies. Nothing is released at unload and nothing
// is allocated afterwards.

#include <atomic>
#include <cstdint>

#include "ui/window_system.h"

namespace aurelune {

class StereoImageProcessor;
class MultibandCompressor;
class SinglebandCompressor;

extern StereoImageProcessor* stereoImageProcessor;
extern MultibandCompressor* multibandCompressor;
extern SinglebandCompressor* singlebandCompressor;

// Sample pipeline state (playback thread).
extern std::int32_t channelCount;      // channel count of the current block
extern int currentChannel;             // meter channel of the next value: 0 left, 1 right
extern float* inputMeterDelayRing;     // raw input values of past calls
extern std::int32_t inputMeterDelayRingSize;
extern std::int32_t inputMeterDelayPosition;
extern double inputPeakLeft, inputPeakRight;    // sample units, peaks of the current block
extern double outputPeakLeft, outputPeakRight;
extern double meterRefreshAccumulator;

// Shared between the window's thread and the playback thread.
extern std::atomic<bool> windowMode;
extern std::atomic<ws::Window> configurationWindow;

// The load-time construction. Runs once, from the library's start-up.
void buildLibraryObjects();

// Returns the whole process state to what a freshly loaded library holds:
// new processors, zeroed ring and meters, default parameters, rand() reseeded
// to its start-up sequence. For tests that need a fresh library in one process.
void resetLibraryForTesting();

}  // namespace aurelune
