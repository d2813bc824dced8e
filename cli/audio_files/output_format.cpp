#include "cli/audio_files/output_format.h"

#include <algorithm>
#include <cctype>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

// Default qualities give, on the demo programme, about 150 kbit/s Ogg
// Vorbis, 165 kbit/s Opus, 180 kbit/s MP3 (LAME's variable rate) and
// 256 kbit/s AAC for stereo, about half for mono.
const std::vector<OutputFormat>& formats() {
    static const std::vector<OutputFormat> table = {
        {"wav", "WAV", "wav", "wav", "pcm_s16le", false, 0, {}, false, true},
        {"flac", "FLAC", "flac", "flac", "flac", false, 0, {}, false, true},
        {"ogg", "Ogg Vorbis", "ogg", "ogg", "libvorbis", true, 7, {}, false, true},
        {"opus", "Opus", "opus", "opus", "libopus", true, 3, {8000, 12000, 16000, 24000, 48000},
         true, true},
        {"mp3", "MP3", "mp3", "mp3", "libmp3lame", true, 7,
         {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}, false, true},
        {"m4a", "AAC (M4A)", "m4a", "ipod", "aac", true, 7,
         {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000},
         false, false},
        {"raw", "raw PCM", "raw", "s16le", "pcm_s16le", false, 0, {}, false, true},
    };
    return table;
}

std::string listOf(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

}  // namespace

std::string lowerCaseExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string formatNames() {
    std::vector<std::string> names;
    for (const OutputFormat& format : formats()) names.push_back(format.name);
    return listOf(names);
}

std::string formatExtensions() {
    std::vector<std::string> names;
    for (const OutputFormat& format : formats()) names.push_back(std::string(".") + format.extension);
    return listOf(names);
}

const OutputFormat& formatNamed(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const OutputFormat& format : formats())
        if (lower == format.name) return format;
    throw UsageError("--format " + name + ": not a format that can be written (" + formatNames() +
                     ")");
}

const OutputFormat* formatForPath(const std::string& path) {
    std::string extension = lowerCaseExtension(path);
    if (extension == "oga") extension = "ogg";
    if (extension == "aac" || extension == "mp4") extension = "m4a";
    for (const OutputFormat& format : formats())
        if (extension == format.extension) return &format;
    return nullptr;
}

const OutputFormat* formatLike(const std::string& container, const std::string& codec) {
    // WAV and FLAC of any sample width come out as their 16-bit kind.
    if (container == "wav" && codec.rfind("pcm_", 0) == 0) return &formatNamed("wav");
    if (container == "flac" && codec == "flac") return &formatNamed("flac");
    if (container == "ogg" && codec == "vorbis") return &formatNamed("ogg");
    if (container == "ogg" && codec == "opus") return &formatNamed("opus");
    if (container == "mp3" && codec == "mp3") return &formatNamed("mp3");
    if (container.find("mp4") != std::string::npos && codec == "aac") return &formatNamed("m4a");
    return nullptr;
}

void requireWritable(const OutputFormat& format, int channels, int sampleRate,
                     const std::string& path) {
    const std::string where = "cannot write " + path + ": ";
    if (!format.resamples && !format.rates.empty() &&
        std::find(format.rates.begin(), format.rates.end(), sampleRate) == format.rates.end()) {
        std::vector<std::string> rates;
        for (int rate : format.rates) rates.push_back(std::to_string(rate));
        throw CliError(where + format.title + " takes " + listOf(rates) + " Hz, not " +
                       std::to_string(sampleRate) + " Hz (the output keeps the input's rate)");
    }
    if (channels < 1 || channels > 2)
        throw CliError(where + format.title + " is written mono or stereo, not " +
                       std::to_string(channels) + " channels");
}

int encoderRate(const OutputFormat& format, int sampleRate) {
    if (!format.resamples ||
        std::find(format.rates.begin(), format.rates.end(), sampleRate) != format.rates.end())
        return sampleRate;
    return format.rates.back();
}

}  // namespace aurelune::cli
