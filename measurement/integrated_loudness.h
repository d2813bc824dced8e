#pragma once
// The integrated loudness (ITU-R BS.1770, loudness_meter.h) of a stream of
// values in 16-bit sample units (full scale 32768), as a limiter's output or
// the chain's results come: any number of frames at a time, the 100 ms steps
// closed as they fill. Memory is fixed.

#include <memory>
#include <optional>

namespace aurelune::measurement {

class IntegratedLoudness {
public:
    // `channels` 1 or 2, `sampleRate` in Hz.
    IntegratedLoudness(int channels, int sampleRate);
    ~IntegratedLoudness();
    IntegratedLoudness(const IntegratedLoudness&) = delete;
    IntegratedLoudness& operator=(const IntegratedLoudness&) = delete;

    // Interleaved frames, full scale 32768.
    void add(const double* values, int frames);
    // The programme's integrated loudness in LUFS; none for silence or a
    // programme shorter than one 400 ms block.
    std::optional<double> lufs() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace aurelune::measurement
