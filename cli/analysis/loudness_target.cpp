#include "cli/analysis/loudness_target.h"

#include <ebur128.h>

#include <cerrno>
#include <cmath>

#include "cli/commands/cli_error.h"

namespace aurelune::cli {

namespace {
constexpr int kRunFrames = 8192;
}

ProgrammeSpill::ProgrammeSpill(int channels)
    : channels_(channels), file_(std::tmpfile()),
      floats_(static_cast<std::size_t>(kRunFrames) * channels),
      values_(static_cast<std::size_t>(kRunFrames) * channels) {
    if (file_ == nullptr) throw CliError(systemErrorText("a temporary file for --loudness", errno));
}

ProgrammeSpill::~ProgrammeSpill() { std::fclose(file_); }

void ProgrammeSpill::append(const double* values, int frames) {
    while (frames > 0) {
        const int run = frames < kRunFrames ? frames : kRunFrames;
        const std::size_t count = static_cast<std::size_t>(run) * channels_;
        for (std::size_t i = 0; i < count; ++i) floats_[i] = static_cast<float>(values[i]);
        if (std::fwrite(floats_.data(), sizeof(float), count, file_) != count)
            throw CliError(systemErrorText("the temporary file for --loudness", errno ? errno : ENOSPC));
        frames_ += run;
        values += count;
        frames -= run;
    }
}

void ProgrammeSpill::replay(const std::function<void(double*, int)>& run) {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        throw CliError(systemErrorText("the temporary file for --loudness", errno ? errno : EIO));
    long long left = frames_;
    while (left > 0) {
        const int frames = static_cast<int>(left < kRunFrames ? left : kRunFrames);
        const std::size_t count = static_cast<std::size_t>(frames) * channels_;
        if (std::fread(floats_.data(), sizeof(float), count, file_) != count)
            throw CliError("the temporary file for --loudness: read error");
        for (std::size_t i = 0; i < count; ++i) values_[i] = floats_[i];
        run(values_.data(), frames);
        left -= frames;
    }
    if (std::fseek(file_, 0, SEEK_END) != 0)
        throw CliError(systemErrorText("the temporary file for --loudness", errno ? errno : EIO));
}

struct IntegratedLoudness::State {
    ebur128_state* meter = nullptr;
    int channels = 0;
    std::vector<double> scaled;
};

IntegratedLoudness::IntegratedLoudness(int channels, int sampleRate) : state_(std::make_unique<State>()) {
    state_->channels = channels;
    state_->meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                                 EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    if (state_->meter == nullptr) throw CliError("cannot set up the loudness meter");
}

IntegratedLoudness::~IntegratedLoudness() { ebur128_destroy(&state_->meter); }

void IntegratedLoudness::add(const double* values, int frames) {
    if (frames <= 0) return;
    const std::size_t count = static_cast<std::size_t>(frames) * state_->channels;
    state_->scaled.resize(count);
    for (std::size_t i = 0; i < count; ++i) state_->scaled[i] = values[i] / 32768.0;
    if (ebur128_add_frames_double(state_->meter, state_->scaled.data(), static_cast<std::size_t>(frames)) !=
        EBUR128_SUCCESS)
        throw CliError("the loudness meter failed");
}

std::optional<double> IntegratedLoudness::lufs() const {
    double value = 0.0;
    if (ebur128_loudness_global(state_->meter, &value) != EBUR128_SUCCESS || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace aurelune::cli
