#include "cli/analysis/true_peak_meter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cli/commands/cli_error.h"

namespace aurelune::cli {
namespace {

// The measuring rate is the whole multiple of the input's rate nearest to
// this (44.1 and 48 kHz: 4 times, 96 kHz: twice, 192 kHz and above: the
// values as they are).
constexpr double kMeasuringRate = 192000.0;
constexpr std::size_t kOutputFrames = 16384;

struct SoxrDeleter {
    void operator()(soxr* resampler) const { soxr_delete(resampler); }
};

// |x| of a float as its bit pattern: non-negative floats order as their
// patterns do, so the largest magnitude is an integer maximum, which the
// compiler turns into vector code (a float maximum it may not reorder).
std::uint32_t magnitudeBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & 0x7fffffffu;
}

float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

struct TruePeakMeter::State {
    int channels = 0;
    std::unique_ptr<soxr, SoxrDeleter> resampler;  // none when the rate is high enough
    std::vector<float> resampled;
    std::uint32_t peakBits[2] = {0, 0};  // largest |value| per channel, as magnitudeBits
    bool floatInput = false;
    bool finished = false;
};

int oversamplingFactor(int sampleRate) {
    if (sampleRate <= 0) return 1;
    return std::max(1, static_cast<int>(std::lround(kMeasuringRate / sampleRate)));
}

TruePeakMeter::TruePeakMeter(int channels, int sampleRate, bool floatInput)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (channels < 1 || channels > 2)
        throw CliError("the true peak is measured for mono and stereo only");
    s.channels = channels;
    s.floatInput = floatInput;
    const int factor = oversamplingFactor(sampleRate);
    if (factor > 1) {
        const soxr_io_spec_t io = soxr_io_spec(floatInput ? SOXR_FLOAT32_I : SOXR_INT16_I, SOXR_FLOAT32_I);
        // 20-bit quality (stop band 120 dB down) is far below what moves a
        // peak by a hundredth of a dB.
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
        quality.passband_end = 0.97;
        soxr_error_t error = nullptr;
        s.resampler.reset(soxr_create(sampleRate, static_cast<double>(sampleRate) * factor,
                                      static_cast<unsigned>(channels), &error, &io, &quality,
                                      nullptr));
        if (error != nullptr || !s.resampler)
            throw CliError(std::string("cannot oversample for the true peak: ") +
                           (error != nullptr ? error : "no resampler"));
        s.resampled.resize(kOutputFrames * static_cast<std::size_t>(channels));
    }
}

TruePeakMeter::~TruePeakMeter() = default;

void TruePeakMeter::measure(const float* samples, std::size_t frames) {
    State& s = *state_;
    if (s.channels == 2) {
        std::uint32_t left = s.peakBits[0], right = s.peakBits[1];
        for (std::size_t i = 0; i < frames; ++i) {
            left = std::max(left, magnitudeBits(samples[2 * i]));
            right = std::max(right, magnitudeBits(samples[2 * i + 1]));
        }
        s.peakBits[0] = left;
        s.peakBits[1] = right;
    } else {
        std::uint32_t peak = s.peakBits[0];
        for (std::size_t i = 0; i < frames; ++i) peak = std::max(peak, magnitudeBits(samples[i]));
        s.peakBits[0] = peak;
    }
}

void TruePeakMeter::add(const int16_t* samples, long long frames) {
    State& s = *state_;
    if (!s.resampler) {
        // Already at a measuring rate: the values as they are.
        for (long long i = 0; i < frames * s.channels; ++i) {
            const int channel = static_cast<int>(i % s.channels);
            const float value = static_cast<float>(samples[i]) / 32768.0f;
            s.peakBits[channel] = std::max(s.peakBits[channel], magnitudeBits(value));
        }
        return;
    }
    resample(samples, frames);
}

void TruePeakMeter::add(const float* samples, long long frames) {
    State& s = *state_;
    if (!s.resampler) {
        measure(samples, static_cast<std::size_t>(std::max(frames, 0LL)));
        return;
    }
    resample(samples, frames);
}

void TruePeakMeter::resample(const void* input, long long frames) {
    State& s = *state_;
    // Either kind of sample: soxr was told which at its creation.
    const auto* samples = static_cast<const char*>(input);
    const std::size_t frameBytes =
        static_cast<std::size_t>(s.channels) * (s.floatInput ? sizeof(float) : sizeof(int16_t));
    // With input: as much as it takes; without (the end), until it is empty.
    const bool flushing = samples == nullptr;
    std::size_t left = static_cast<std::size_t>(std::max(frames, 0LL));
    for (;;) {
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error = soxr_process(s.resampler.get(), samples, left, &used,
                                                s.resampled.data(), kOutputFrames, &made);
        if (error != nullptr) throw CliError(std::string("cannot oversample for the true peak: ") + error);
        measure(s.resampled.data(), made);
        if (!flushing) {
            samples += used * frameBytes;
            left -= used;
            if (left == 0 && made < kOutputFrames) return;
        } else if (made == 0) {
            return;
        }
    }
}

void TruePeakMeter::finish() {
    if (state_->finished) return;
    state_->finished = true;
    if (state_->resampler) resample(nullptr, 0);
}

double TruePeakMeter::peak(int channel) const {
    if (channel < 0 || channel >= state_->channels) return 0.0;
    return fromBits(state_->peakBits[channel]);
}

}  // namespace aurelune::cli
