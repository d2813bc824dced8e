#include "cli/analysis/loudness_target.h"

#include <cerrno>
#include <cmath>

#include "cli/analysis/loudness_meter.h"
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

}  // namespace aurelune::cli
