#include "cli/audio_files/audio_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/commands/cli_error.h"
#include "cli/audio_files/unnamed_file.h"

namespace aurelune::cli {
namespace {

// Standard input copied whole into a file without a name.
int standardInputCopy() {
    const int descriptor = unnamedTemporaryFile("read standard input");
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(descriptor);
            throw CliError(systemErrorText("standard input", error));
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t now = ::write(descriptor, buffer + done, static_cast<std::size_t>(got - done));
            if (now < 0 && errno == EINTR) continue;
            if (now <= 0) {
                const int error = now < 0 ? errno : EIO;
                ::close(descriptor);
                throw CliError("cannot read standard input: " +
                               systemErrorText("temporary file", error));
            }
            done += now;
        }
    }
    lseek(descriptor, 0, SEEK_SET);
    return descriptor;
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// The frames a RIFF WAVE header declares in its data chunk; 0 when it does
// not say (a size left open by a streaming writer) or the header is not
// plain RIFF. libsndfile trims a data chunk that runs past the end of the
// file to what is there, so a cut file is seen only here.
long long wavDeclaredFrames(int descriptor) {
    unsigned char header[12];
    if (pread(descriptor, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return 0;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return 0;
    off_t position = 12;
    unsigned blockAlign = 0;
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char chunk[8];
        if (pread(descriptor, chunk, sizeof chunk, position) != static_cast<ssize_t>(sizeof chunk))
            return 0;
        const std::uint32_t size = littleEndian32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 14) {
            unsigned char format[14];
            if (pread(descriptor, format, sizeof format, position + 8) !=
                static_cast<ssize_t>(sizeof format))
                return 0;
            blockAlign = format[12] | (format[13] << 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (blockAlign == 0 || size == 0 || size == 0xffffffffu) return 0;
            return size / blockAlign;
        }
        position += 8 + static_cast<off_t>(size) + (size & 1);
    }
    return 0;
}

std::string secondsText(long long frames, int rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(frames) / rate);
    return text;
}

}  // namespace

AudioInput::AudioInput(const std::string& path, bool allowShort)
    : name_(path == "-" ? "standard input" : path), allowShort_(allowShort) {
    if (path == "-") {
        descriptor_ = standardInputCopy();
    } else {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) throw CliError(systemErrorText(path, errno));
        if (S_ISDIR(status.st_mode)) throw CliError(systemErrorText(path, EISDIR));
        descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) throw CliError(systemErrorText(path, errno));
    }

    sound_.reset(sf_open_fd(descriptor_, SFM_READ, &info_, SF_FALSE));
    if (!sound_)
        throw CliError(name_ + ": not an audio file that can be read (" +
                       oneLine(sf_strerror(nullptr)) + ")");
    if (info_.channels < 1 || info_.samplerate < 1)
        throw CliError(name_ + ": the file declares no channels or no sample rate");
    // Codecs that decode to floating point clip beyond full scale, not wrap.
    sf_command(sound_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int subtype = info_.format & SF_FORMAT_SUBMASK;
    floatingPoint_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    tags_ = readTags(sound_.get());

    const bool lengthKnown = info_.frames > 0 && info_.frames < SF_COUNT_MAX;
    declaredFrames_ = lengthKnown ? info_.frames : 0;
    const int container = info_.format & SF_FORMAT_TYPEMASK;
    if (container == SF_FORMAT_WAV)
        declaredFrames_ = std::max(declaredFrames_, wavDeclaredFrames(descriptor_));
    // libsndfile finds an Ogg stream's length at its last page; a stream
    // without one has been cut.
    endWithoutMark_ = container == SF_FORMAT_OGG && info_.frames == SF_COUNT_MAX;
}

AudioInput::~AudioInput() { close(); }

void AudioInput::close() {
    sound_.reset();
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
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

long long AudioInput::lengthSlack() const {
    // An MP3 without a frame count in its first frame has its length
    // estimated from the file size, which tags and padding make a little
    // long: four MPEG frames and half a percent are not taken for a cut.
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        return 4 * 1152 + declaredFrames_ / 200;
    return 0;
}

void AudioInput::endShort(const std::string& reason) {
    const std::string text = name_ + ": " + reason;
    if (!allowShort_) throw CliError(text + " (--allow-short keeps what there is)", kExitShortInput);
    warning_ = text + "; kept as far as it goes";
}

int AudioInput::read(int16_t* buffer, int frames) {
    if (ended_) return 0;
    // Decoders may hand out less than asked before the end; keep reading so
    // every block but the last is whole.
    int total = 0;
    while (total < frames) {
        const sf_count_t got =
            readSome(buffer + static_cast<std::size_t>(total) * info_.channels, frames - total);
        if (got <= 0) break;
        total += static_cast<int>(got);
    }
    framesRead_ += total;
    if (total == frames) return total;

    ended_ = true;
    const std::string at = secondsText(framesRead_, info_.samplerate);
    if (sf_error(sound_.get()) != SF_ERR_NO_ERROR)
        endShort("decoding failed after " + at + " (" + oneLine(sf_strerror(sound_.get())) + ")");
    else if (framesRead_ < declaredFrames_ - lengthSlack())
        endShort("ends after " + at + " of the " +
                 secondsText(declaredFrames_, info_.samplerate) + " it declares");
    else if (endWithoutMark_)
        endShort("the stream stops after " + at + " without its end (a cut file?)");
    return total;
}

int AudioInput::requireMonoOrStereo(const char* verb) const {
    const int count = channels();
    if (count > 2) {
        throw CliError(name_ + ": " + std::to_string(count) +
                       " channels; only mono and stereo can be " + verb);
    }
    return count;
}

}  // namespace aurelune::cli
