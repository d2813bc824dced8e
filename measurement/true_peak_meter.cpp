#include "measurement/true_peak_meter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "measurement/peak_interpolator.h"

namespace aurelune::measurement {
namespace {

// The measuring rate is the whole multiple of the input's rate nearest to
// this (44.1 and 48 kHz: 4 times, 96 kHz: twice, 192 kHz and above: the
// values as they are).
constexpr double kMeasuringRate = 192000.0;
// At most this many values per input value: a whole multiple of a rate
// below 6 kHz would cost the filter's 48 taps that many times for every
// frame (12,000 times at 16 Hz). 32 values reach a sine's crest within
// 0.011 dB even at the Nyquist frequency.
constexpr int kLargestFactor = 32;
constexpr long long kChunkFrames = 4096;  // converted to floats at a time

}  // namespace

struct TruePeakMeter::State {
    int channels = 0;
    std::optional<PeakInterpolator> interpolator;  // none when the rate is high enough
    float peak[2] = {0.0f, 0.0f};                 // without an interpolator
    std::vector<float> converted;                 // 16-bit values as floats
    bool finished = false;
};

int oversamplingFactor(int sampleRate) {
    if (sampleRate <= 0) return 1;
    return std::clamp(static_cast<int>(std::lround(kMeasuringRate / sampleRate)), 1, kLargestFactor);
}

TruePeakMeter::TruePeakMeter(int channels, int sampleRate, bool)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (channels < 1 || channels > 2)
        throw std::invalid_argument("the true peak is measured for mono and stereo only");
    s.channels = channels;
    const int factor = oversamplingFactor(sampleRate);
    if (factor > 1) s.interpolator.emplace(channels, factor);
    s.converted.resize(static_cast<std::size_t>(kChunkFrames) * channels);
}

TruePeakMeter::~TruePeakMeter() = default;

void TruePeakMeter::measure(const float* samples, std::size_t frames) {
    State& s = *state_;
    if (s.interpolator) {
        s.interpolator->add(samples, static_cast<long long>(frames));
        return;
    }
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(s.channels); ++i) {
        const int channel = s.channels == 2 ? static_cast<int>(i & 1) : 0;
        s.peak[channel] = std::max(s.peak[channel], std::fabs(samples[i]));
    }
}

void TruePeakMeter::add(const int16_t* samples, long long frames) {
    State& s = *state_;
    while (frames > 0) {
        const long long count = std::min(frames, kChunkFrames);
        const std::size_t values = static_cast<std::size_t>(count) * s.channels;
        for (std::size_t i = 0; i < values; ++i) s.converted[i] = samples[i] * (1.0f / 32768.0f);
        measure(s.converted.data(), static_cast<std::size_t>(count));
        samples += values;
        frames -= count;
    }
}

void TruePeakMeter::add(const float* samples, long long frames) {
    if (frames > 0) measure(samples, static_cast<std::size_t>(frames));
}

void TruePeakMeter::finish() {
    if (state_->finished) return;
    state_->finished = true;
    if (state_->interpolator) state_->interpolator->finish();
}

double TruePeakMeter::peak(int channel) const {
    const State& s = *state_;
    if (channel < 0 || channel >= s.channels) return 0.0;
    return s.interpolator ? s.interpolator->peak(channel) : s.peak[channel];
}

}  // namespace aurelune::measurement
