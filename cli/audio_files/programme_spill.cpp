#include "cli/audio_files/programme_spill.h"

#include <unistd.h>

#include <cerrno>

#include "cli/audio_files/unnamed_file.h"
#include "cli/base/cli_error.h"

namespace aurelune::cli {

namespace {
constexpr int kRunFrames = 8192;

// In $TMPDIR, as every scratch file of the host is (std::tmpfile() would
// take /tmp whatever TMPDIR says).
std::FILE* unnamedStream() {
    const int descriptor = unnamedTemporaryFile("keep the programme for --loudness");
    std::FILE* stream = fdopen(descriptor, "w+b");
    if (stream == nullptr) {
        const int error = errno;
        close(descriptor);
        throw CliError(systemErrorText("a temporary file for --loudness", error));
    }
    return stream;
}

}  // namespace

ProgrammeSpill::ProgrammeSpill(int channels)
    : channels_(channels), file_(unnamedStream()),
      floats_(static_cast<std::size_t>(kRunFrames) * channels),
      values_(static_cast<std::size_t>(kRunFrames) * channels) {}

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
