#include "cli/audio_files/audio_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/commands/cli_error.h"
#include "cli/audio_files/unnamed_file.h"

namespace aurelune::cli {
namespace {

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

bool writeAll(int descriptor, const char* data, std::size_t count, int& error) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t now = ::write(descriptor, data + done, count - done);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) {
            error = now < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(now);
    }
    return true;
}

sf_count_t channelWrite(const void* data, sf_count_t count, void* user) {
    AudioOutput::Channel& channel = channelOf(user);
    int error = 0;
    if (writeAll(channel.descriptor, static_cast<const char*>(data),
                 static_cast<std::size_t>(count), error))
        return count;
    if (channel.firstError == 0) channel.firstError = error;
    return 0;
}

// The tags libsndfile has a place for, by FFmpeg's generic names.
void writeTags(SNDFILE* sound, const AudioTags& tags) {
    static const std::pair<const char*, int> kinds[] = {
        {"title", SF_STR_TITLE},     {"copyright", SF_STR_COPYRIGHT}, {"artist", SF_STR_ARTIST},
        {"comment", SF_STR_COMMENT}, {"date", SF_STR_DATE},           {"album", SF_STR_ALBUM},
        {"license", SF_STR_LICENSE}, {"track", SF_STR_TRACKNUMBER},   {"genre", SF_STR_GENRE}};
    for (const auto& [key, kind] : kinds) {
        const std::string text = tags.value(key);
        if (!text.empty()) sf_set_string(sound, kind, text.c_str());
    }
}

SF_VIRTUAL_IO channelFunctions = {channelLength, channelSeek, channelRead, channelWrite,
                                  channelTell};

// A lossy format's quality 0 (smallest) ... 10 (best) as libsndfile's
// compression level 1 ... 0.
void setQuality(SNDFILE* sound, const OutputFormat& format, int quality) {
    if (!format.lossy) return;
    if ((format.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // At a variable rate LAME gives its largest rate for every level in
        // the upper half; at an average rate the scale runs evenly.
        int mode = SF_BITRATE_MODE_AVERAGE;
        sf_command(sound, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    }
    double level = (kMaximumQuality - (quality < 0 ? format.defaultQuality : quality)) /
                   static_cast<double>(kMaximumQuality);
    sf_command(sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
}

}  // namespace

const OutputFormat& outputFormatFor(const std::string& path) {
    const OutputFormat* format = formatForPath(path);
    if (format == nullptr)
        throw UsageError("cannot write " + path + ": the output name must end in " +
                         formatExtensions() + " (or name one with --format)");
    return *format;
}

bool isStandardOutput(const std::string& path) {
    if (path == "-") return true;
    struct stat output {};
    struct stat named {};
    return fstat(STDOUT_FILENO, &output) == 0 && stat(path.c_str(), &named) == 0 &&
           output.st_dev == named.st_dev && output.st_ino == named.st_ino;
}

AudioOutput::AudioOutput(const std::string& path, int channels, int sampleRate)
    : AudioOutput(path, outputFormatFor(path), channels, sampleRate, OutputOptions{}) {}

AudioOutput::AudioOutput(const std::string& path, const OutputFormat& format, int channels,
                         int sampleRate, const OutputOptions& options)
    : path_(path == "-" ? "standard output" : path) {
    requireWritable(format, channels, sampleRate, path_);
    if (path == "-" || isStreamDevice(path)) {
        // A device or a pipe takes no rename: like standard output, it gets
        // the file once complete.
        if (path != "-") {
            if (access(path.c_str(), W_OK) != 0)
                throw CliError("cannot write " + systemErrorText(path, errno));
            devicePath_ = path;
        }
        unnamedDescriptor_ = unnamedTemporaryFile("write " + path_);
        channel_.descriptor = unnamedDescriptor_;
    } else {
        file_.emplace(path, options.mayReplace);
        channel_.descriptor = file_->descriptor();
    }
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format.sndfileFormat;
    sound_.reset(sf_open_virtual(&channelFunctions, SFM_WRITE, &info, &channel_));
    if (!sound_) failWrite(sf_strerror(nullptr));
    setQuality(sound_.get(), format, options.quality);
    channels_ = channels;
    // libsndfile 1.2's MP3 encoder copies only half of each block of 16-bit
    // stereo it is given (a byte count taken for a sample count); its float
    // path is whole.
    viaFloat_ = (format.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    writeTags(sound_.get(), options.tags);
}

AudioOutput::~AudioOutput() {
    sound_.reset();
    if (unnamedDescriptor_ >= 0) close(unnamedDescriptor_);
}

void AudioOutput::failWrite(const std::string& libraryReason) const {
    if (channel_.firstError != 0)
        throw CliError("cannot write " + systemErrorText(path_, channel_.firstError));
    throw CliError("cannot write " + path_ + " (" + oneLine(libraryReason) + ")");
}

void AudioOutput::write(const int16_t* samples, long long frames) {
    if (frames <= 0) return;
    sf_count_t written = 0;
    if (viaFloat_) {
        // The same 16-bit values, exactly, as fractions of full scale.
        floatBlock_.resize(static_cast<std::size_t>(frames * channels_));
        for (std::size_t i = 0; i < floatBlock_.size(); ++i)
            floatBlock_[i] = static_cast<float>(samples[i]) / 32768.0f;
        written = sf_writef_float(sound_.get(), floatBlock_.data(), frames);
    } else {
        written = sf_writef_short(sound_.get(), samples, frames);
    }
    if (written != frames || channel_.firstError != 0) failWrite(sf_strerror(sound_.get()));
}

void AudioOutput::copyOut() {
    int descriptor = STDOUT_FILENO;
    if (!devicePath_.empty()) {
        descriptor = open(devicePath_.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0) throw CliError("cannot write " + systemErrorText(path_, errno));
    }
    struct DeviceCloser {
        int descriptor;
        ~DeviceCloser() {
            if (descriptor != STDOUT_FILENO) close(descriptor);
        }
    } closer{descriptor};
    if (lseek(unnamedDescriptor_, 0, SEEK_SET) != 0)
        throw CliError("cannot write " + path_ + ": " + systemErrorText("temporary file", errno));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(unnamedDescriptor_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw CliError("cannot write " + path_ + ": " + systemErrorText("temporary file", errno));
        if (got == 0) break;
        int error = 0;
        if (!writeAll(descriptor, buffer, static_cast<std::size_t>(got), error))
            throw CliError("cannot write " + systemErrorText(path_, error));
    }
}

void AudioOutput::commit() {
    // Closing writes what the encoder still holds and the final header (WAV
    // sizes, FLAC stream info).
    const int error = sf_close(sound_.release());
    if (error != SF_ERR_NO_ERROR || channel_.firstError != 0) failWrite(sf_error_number(error));
    if (file_)
        file_->commit();
    else
        copyOut();
}

}  // namespace aurelune::cli
