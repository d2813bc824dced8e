#include "cli/audio_files/programme_spill.h"

#include <cerrno>

#include "cli/base/cli_error.h"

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

}  // namespace aurelune::cli
