#include "measurement/integrated_loudness.h"

#include <cmath>
#include <vector>

#include "measurement/loudness_meter.h"

namespace aurelune::measurement {

struct IntegratedLoudness::State {
    State(int channelCount, int rate) : meter(channelCount, rate), channels(channelCount) {}
    LoudnessMeter meter;
    int channels;
    long long inStep = 0;  // frames of the current 100 ms step so far
    std::vector<float> scaled;
};

IntegratedLoudness::IntegratedLoudness(int channels, int sampleRate)
    : state_(std::make_unique<State>(channels, sampleRate)) {}

IntegratedLoudness::~IntegratedLoudness() = default;

void IntegratedLoudness::add(const double* values, int frames) {
    State& s = *state_;
    while (frames > 0) {
        const long long room = s.meter.stepFrames() - s.inStep;
        const int n = static_cast<int>(frames < room ? frames : room);
        const std::size_t count = static_cast<std::size_t>(n) * s.channels;
        s.scaled.resize(count);
        for (std::size_t i = 0; i < count; ++i) s.scaled[i] = static_cast<float>(values[i] / 32768.0);
        s.meter.add(s.scaled.data(), n);
        s.inStep += n;
        if (s.inStep == s.meter.stepFrames()) {
            s.meter.endStep();
            s.inStep = 0;
        }
        values += count;
        frames -= n;
    }
}

std::optional<double> IntegratedLoudness::lufs() const {
    const double value = state_->meter.integratedLufs();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace aurelune::measurement
