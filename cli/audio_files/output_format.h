#pragma once
// The formats the host writes: always 16-bit PCM before any encoding, at the
// input's own rate, through libsndfile. Lossless: WAV, FLAC. Lossy: Ogg
// Vorbis, Opus (in Ogg), MP3 (LAME). Opus and MP3 take only some rates; a rate
// they do not take is refused before any work, never resampled.

#include <string>
#include <vector>

namespace aurelune::cli {

// --quality runs from 0 (smallest file) to this (best sound).
constexpr int kMaximumQuality = 10;

struct OutputFormat {
    const char* name;       // as --format takes it: "wav"
    const char* title;      // for messages: "WAV"
    const char* extension;  // of an output named after its input: "wav"
    int sndfileFormat;      // SF_FORMAT_* container | codec
    bool lossy;
    int defaultQuality;     // --quality when not given (lossy formats)
    std::vector<int> rates;  // the only rates allowed; empty: any
};

// --format NAME; throws UsageError naming the formats there are.
const OutputFormat& formatNamed(const std::string& name);

// The format an output file name asks for by its extension, in any case;
// null when the extension names none.
const OutputFormat* formatForPath(const std::string& path);

// The same container and codec as an input of FFmpeg's container and codec
// names ("wav" and "pcm_s24le", "ogg" and "vorbis"), or null when it is not
// one the host writes.
const OutputFormat* formatLike(const std::string& container, const std::string& codec);

// "wav, flac, ogg, opus or mp3" and ".wav, .flac, .ogg, .opus or .mp3".
std::string formatNames();
std::string formatExtensions();

// Throws CliError when `format` cannot hold `channels` at `sampleRate`,
// naming the rates it takes.
void requireWritable(const OutputFormat& format, int channels, int sampleRate,
                     const std::string& path);

// The path's lower-case extension without the dot; empty when it has none.
std::string lowerCaseExtension(const std::string& path);

}  // namespace aurelune::cli
