#include "cli/audio_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "cli/cli_error.h"

namespace aurelune::cli {

AudioInput::AudioInput(const std::string& path) : path_(path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) throw CliError(systemErrorText(path, errno));
    if (S_ISDIR(status.st_mode)) throw CliError(systemErrorText(path, EISDIR));

    sound_.reset(sf_open(path.c_str(), SFM_READ, &info_));
    if (!sound_)
        throw CliError(path + ": not an audio file that can be read (" +
                       oneLine(sf_strerror(nullptr)) + ")");
    if (info_.channels < 1 || info_.samplerate < 1)
        throw CliError(path + ": the file declares no channels or no sample rate");
    // Codecs that decode to floating point clip beyond full scale, not wrap.
    sf_command(sound_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int subtype = info_.format & SF_FORMAT_SUBMASK;
    floatingPoint_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

sf_count_t AudioInput::readSome(int16_t* buffer, int frames) {
    if (!floatingPoint_) return sf_readf_short(sound_.get(), buffer, frames);
    floatBlock_.resize(static_cast<std::size_t>(frames) * info_.channels);
    const sf_count_t got = sf_readf_float(sound_.get(), floatBlock_.data(), frames);
    for (sf_count_t i = 0; i < got * info_.channels; ++i) {
        const float value = floatBlock_[static_cast<std::size_t>(i)];
        // NaN reads as silence.
        const double scaled = std::isnan(value) ? 0.0 : static_cast<double>(value) * 32768.0;
        buffer[i] = static_cast<int16_t>(std::lrint(std::clamp(scaled, -32768.0, 32767.0)));
    }
    return got;
}

int AudioInput::read(int16_t* buffer, int frames) {
    // Decoders may hand out less than asked before the end; keep reading so
    // every block but the last is whole.
    int total = 0;
    while (total < frames) {
        const sf_count_t got =
            readSome(buffer + static_cast<std::size_t>(total) * info_.channels, frames - total);
        if (got <= 0) break;
        total += static_cast<int>(got);
    }
    if (total < frames && sf_error(sound_.get()) != SF_ERR_NO_ERROR)
        throw CliError(path_ + ": decoding failed (" + oneLine(sf_strerror(sound_.get())) + ")");
    return total;
}

}  // namespace aurelune::cli

namespace aurelune::cli {

int AudioInput::requireMonoOrStereo(const char* verb) const {
    const int count = channels();
    if (count > 2) {
        throw CliError(path_ + ": " + std::to_string(count) + " channels; only mono and stereo can be " +
                       verb);
    }
    return count;
}

}  // namespace aurelune::cli
