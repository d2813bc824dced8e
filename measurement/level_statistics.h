#pragma once
// Level figures of a stream of 16-bit frames (the demo's before/after table
// shows them for whole files). Levels are in
// dB relative to digital full scale (32768), so a full-scale square wave
// reads 0 dBFS RMS and a full-scale sine -3.01 dBFS. Silence reads -infinity.

#include <cstdint>

namespace aurelune::measurement {

struct LevelStatistics {
    double peakDbfs;     // largest absolute value, either channel
    double rmsDbfs;      // over every value of every channel
    double correlation;  // of left and right: +1 same, 0 unrelated, -1 inverted
    double monoRmsDbfs;  // of (left + right) / 2, what a mono listener hears
};

// Accumulates interleaved 16-bit frames. A mono file counts as two identical
// channels.
class LevelMeter {
public:
    void add(const int16_t* samples, long long frames, int channels);
    LevelStatistics result() const;

private:
    double peak_ = 0.0;
    double sumLeftSquared_ = 0.0;
    double sumRightSquared_ = 0.0;
    double sumLeftRight_ = 0.0;
    double sumMonoSquared_ = 0.0;
    long long frames_ = 0;
};

}  // namespace aurelune::measurement
