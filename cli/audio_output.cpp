#include "cli/audio_output.h"

#include <cctype>

#include "cli/cli_error.h"

namespace aurelune::cli {
namespace {

std::string lowerCaseExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

OutputFormat outputFormatFor(const std::string& path) {
    const std::string extension = lowerCaseExtension(path);
    if (extension == "wav") return OutputFormat::wav;
    if (extension == "flac") return OutputFormat::flac;
    throw UsageError("cannot write " + path +
                     ": the output name must end in .wav or .flac (16-bit PCM)");
}

AudioOutput::AudioOutput(const std::string& path, int channels, int sampleRate)
    : path_(path), file_(path) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = (outputFormatFor(path) == OutputFormat::flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) |
                  SF_FORMAT_PCM_16;
    if (!sf_format_check(&info))
        throw CliError("cannot write " + path + ": 16-bit " +
                       (outputFormatFor(path) == OutputFormat::flac ? "FLAC" : "WAV") +
                       " does not allow " + std::to_string(channels) + " channels at " +
                       std::to_string(sampleRate) + " Hz");
    sound_.reset(sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_FALSE));
    if (!sound_)
        throw CliError("cannot write " + path + " (" + oneLine(sf_strerror(nullptr)) + ")");
}

void AudioOutput::write(const int16_t* samples, int frames) {
    if (frames <= 0) return;
    if (sf_writef_short(sound_.get(), samples, frames) != frames)
        throw CliError("cannot write " + path_ + " (" + oneLine(sf_strerror(sound_.get())) + ")");
}

void AudioOutput::commit() {
    // Closing writes the final header (WAV sizes, FLAC stream info).
    SNDFILE* sound = sound_.release();
    const int error = sf_close(sound);
    if (error != SF_ERR_NO_ERROR)
        throw CliError("cannot write " + path_ + " (" + oneLine(sf_error_number(error)) + ")");
    file_.commit();
}

}  // namespace aurelune::cli
