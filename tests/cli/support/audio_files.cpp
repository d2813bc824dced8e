#include "tests/cli/support/audio_files.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace aurelune::cli::test {

Audio makeTestSignal(long long frames, int channels, int sampleRate, unsigned seed) {
    Audio audio;
    audio.channels = channels;
    audio.sampleRate = sampleRate;
    audio.samples.resize(static_cast<std::size_t>(frames * channels));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-3000, 3000);
    for (long long frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / sampleRate;
        for (int channel = 0; channel < channels; ++channel) {
            const double tone = 9000.0 * std::sin(2.0 * M_PI * (220.0 + 110.0 * channel) * t) +
                                5000.0 * std::sin(2.0 * M_PI * 1375.0 * t + channel);
            audio.samples[static_cast<std::size_t>(frame * channels + channel)] =
                static_cast<int16_t>(std::lround(tone) + noise(random));
        }
    }
    return audio;
}

bool writeAudio(const std::string& path, const Audio& audio, int format) {
    return writeTaggedAudio(path, audio, format, {});
}

bool writeTaggedAudio(const std::string& path, const Audio& audio, int format, const Tags& tags) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.sampleRate;
    info.format = format;
    if (!sf_format_check(&info)) return false;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    for (const auto& [kind, text] : tags) sf_set_string(file, kind, text.c_str());
    const sf_count_t written = sf_writef_short(file, audio.samples.data(), audio.frames());
    sf_close(file);
    if (written != audio.frames()) throw std::runtime_error("short write to " + path);
    return true;
}

Tags readTags(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    Tags tags;
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind)
        if (const char* text = sf_get_string(file, kind); text != nullptr && text[0] != '\0')
            tags.emplace_back(kind, text);
    sf_close(file);
    return tags;
}

Audio joined(const Audio& first, const Audio& second) {
    Audio result = first;
    result.samples.insert(result.samples.end(), second.samples.begin(), second.samples.end());
    return result;
}

Audio withSilence(const Audio& audio, long long frames) {
    Audio result = audio;
    result.samples.resize(result.samples.size() + static_cast<std::size_t>(frames * audio.channels));
    return result;
}

Audio framesOf(const Audio& audio, long long from, long long count) {
    Audio result = audio;
    const auto begin = audio.samples.begin() + static_cast<std::ptrdiff_t>(from * audio.channels);
    result.samples.assign(begin, begin + static_cast<std::ptrdiff_t>(count * audio.channels));
    return result;
}

void writeWav(const std::string& path, const Audio& audio) {
    writeAudio(path, audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    // Decoded from floating point the way the host does: clipped, and scaled
    // by 32768 rather than 32767.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    Audio audio;
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.format = info.format;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(file, audio.samples.data(), info.frames);
    sf_close(file);
    if (got != info.frames) throw std::runtime_error("short read from " + path);
    return audio;
}

}  // namespace aurelune::cli::test

namespace aurelune::cli::test {

Audio ffmpegDecode(const std::string& path, int channels, int sampleRate) {
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -f s16le -acodec pcm_s16le -";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run ffmpeg");
    std::string bytes;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        bytes.append(buffer, got);
    if (pclose(pipe) != 0) throw std::runtime_error("ffmpeg cannot decode " + path);
    Audio audio;
    audio.channels = channels;
    audio.sampleRate = sampleRate;
    audio.samples.resize(bytes.size() / 2);
    std::memcpy(audio.samples.data(), bytes.data(), audio.samples.size() * 2);
    return audio;
}

bool runShell(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace aurelune::cli::test
