#include "cli/analysis/true_peak_meter.h"

#include <ebur128.h>
#include <soxr.h>

#include <algorithm>

#include "cli/commands/cli_error.h"

namespace aurelune::cli {
namespace {

// The rate libebur128 is handed at the least: from there on it oversamples
// no more.
constexpr int kMeasuringRate = 192000;
constexpr std::size_t kOutputFrames = 8192;

struct Ebur128Deleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
struct SoxrDeleter {
    void operator()(soxr* resampler) const { soxr_delete(resampler); }
};

}  // namespace

struct TruePeakMeter::State {
    int channels = 0;
    std::unique_ptr<ebur128_state, Ebur128Deleter> meter;
    std::unique_ptr<soxr, SoxrDeleter> resampler;  // none when the rate is high enough
    std::vector<float> resampled;
    bool floatInput = false;
    bool finished = false;
};

TruePeakMeter::TruePeakMeter(int channels, int sampleRate, bool floatInput)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.channels = channels;
    s.floatInput = floatInput;
    const double measuringRate = std::max<double>(sampleRate, kMeasuringRate);
    if (measuringRate > sampleRate) {
        const soxr_io_spec_t io = soxr_io_spec(floatInput ? SOXR_FLOAT32_I : SOXR_INT16_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
        quality.passband_end = 0.97;
        soxr_error_t error = nullptr;
        s.resampler.reset(soxr_create(sampleRate, measuringRate,
                                      static_cast<unsigned>(channels), &error, &io, &quality,
                                      nullptr));
        if (error != nullptr || !s.resampler)
            throw CliError(std::string("cannot oversample for the true peak: ") +
                           (error != nullptr ? error : "no resampler"));
        s.resampled.resize(kOutputFrames * static_cast<std::size_t>(channels));
    }
    s.meter.reset(ebur128_init(static_cast<unsigned>(channels),
                               static_cast<unsigned long>(measuringRate),
                               EBUR128_MODE_TRUE_PEAK));
    if (!s.meter) throw CliError("cannot measure the true peak at " + std::to_string(sampleRate) + " Hz");
}

TruePeakMeter::~TruePeakMeter() = default;

void TruePeakMeter::measure(const float* samples, std::size_t frames) {
    if (frames > 0 && ebur128_add_frames_float(state_->meter.get(), samples, frames) != EBUR128_SUCCESS)
        throw CliError("out of memory while measuring the true peak");
}

void TruePeakMeter::add(const int16_t* samples, long long frames) {
    State& s = *state_;
    if (!s.resampler) {
        // Already at a measuring rate: libebur128 takes the values as they are.
        if (frames > 0 &&
            ebur128_add_frames_short(s.meter.get(), samples, static_cast<std::size_t>(frames)) !=
                EBUR128_SUCCESS)
            throw CliError("out of memory while measuring the true peak");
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
    double value = 0.0;
    ebur128_true_peak(state_->meter.get(), static_cast<unsigned>(channel), &value);
    return value;
}

}  // namespace aurelune::cli
