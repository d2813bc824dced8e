#include "cli/audio_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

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

AudioOutput::Channel& channelOf(void* user) { return *static_cast<AudioOutput::Channel*>(user); }

sf_count_t channelLength(void* user) {
    struct stat status {};
    if (fstat(channelOf(user).descriptor, &status) != 0) return -1;
    return status.st_size;
}

sf_count_t channelSeek(sf_count_t offset, int whence, void* user) {
    AudioOutput::Channel& channel = channelOf(user);
    const off_t position = lseek(channel.descriptor, offset, whence);
    if (position < 0 && channel.firstError == 0) channel.firstError = errno;
    return position;
}

sf_count_t channelTell(void* user) { return lseek(channelOf(user).descriptor, 0, SEEK_CUR); }

sf_count_t channelRead(void* data, sf_count_t count, void* user) {
    const int descriptor = channelOf(user).descriptor;
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t now = read(descriptor, static_cast<char*>(data) + done,
                                 static_cast<std::size_t>(count - done));
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) break;
        done += now;
    }
    return done;
}

sf_count_t channelWrite(const void* data, sf_count_t count, void* user) {
    AudioOutput::Channel& channel = channelOf(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t now = write(channel.descriptor, static_cast<const char*>(data) + done,
                                  static_cast<std::size_t>(count - done));
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) {
            if (channel.firstError == 0) channel.firstError = now < 0 ? errno : EIO;
            break;
        }
        done += now;
    }
    return done;
}

SF_VIRTUAL_IO channelFunctions = {channelLength, channelSeek, channelRead, channelWrite,
                                  channelTell};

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
    channel_.descriptor = file_.descriptor();
    sound_.reset(sf_open_virtual(&channelFunctions, SFM_WRITE, &info, &channel_));
    if (!sound_) failWrite(sf_strerror(nullptr));
}

void AudioOutput::failWrite(const std::string& libraryReason) const {
    if (channel_.firstError != 0)
        throw CliError("cannot write " + systemErrorText(path_, channel_.firstError));
    throw CliError("cannot write " + path_ + " (" + oneLine(libraryReason) + ")");
}

void AudioOutput::write(const int16_t* samples, int frames) {
    if (frames <= 0) return;
    if (sf_writef_short(sound_.get(), samples, frames) != frames || channel_.firstError != 0)
        failWrite(sf_strerror(sound_.get()));
}

void AudioOutput::commit() {
    // Closing writes what the encoder still holds and the final header (WAV
    // sizes, FLAC stream info).
    const int error = sf_close(sound_.release());
    if (error != SF_ERR_NO_ERROR || channel_.firstError != 0) failWrite(sf_error_number(error));
    file_.commit();
}

}  // namespace aurelune::cli
