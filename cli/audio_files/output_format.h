#pragma once
// The formats the host writes, through FFmpeg's muxers and encoders: always
// 16-bit PCM out of the chain, at the input's own rate. Lossless: WAV (RF64
// once it passes 4 GiB), FLAC, raw PCM (16-bit little-endian, interleaved,
// no header: for a pipe into a program that takes it). Lossy: Ogg Vorbis, Opus (in Ogg), MP3
// (LAME), AAC (in M4A). Opus runs at 48 kHz and its kin only: the chain's
// 16-bit output at another rate is resampled for the encoder (libsoxr,
// very high quality). MP3 and AAC take only their own rates; another is
// refused before any work.

#include <string>
#include <vector>

namespace aurelune::cli {

// --quality runs from 0 (smallest file) to this (best sound).
constexpr int kMaximumQuality = 10;

struct OutputFormat {
    const char* name;       // as --format takes it: "wav"
    const char* title;      // for messages: "WAV"
    const char* extension;  // of an output named after its input: "wav"
    const char* muxer;      // FFmpeg's: "wav", "ipod"
    const char* encoder;    // FFmpeg's: "pcm_s16le", "libmp3lame"
    bool lossy;
    int defaultQuality;     // --quality when not given (lossy formats)
    std::vector<int> rates;  // the rates the codec takes; empty: any
    bool resamples;          // another rate is resampled to the last of `rates`
    bool streams;            // written to a pipe as it is made (its header needs no rewrite)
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

// "wav, flac, ogg, opus, mp3, m4a or raw" and ".wav, .flac, ... or .raw".
std::string formatNames();
std::string formatExtensions();

// Throws CliError when `format` cannot hold `channels` at `sampleRate`,
// naming the rates it takes.
void requireWritable(const OutputFormat& format, int channels, int sampleRate,
                     const std::string& path);

// The rate the encoder runs at for a stream at `sampleRate`: the same, or
// where the format resamples, its own.
int encoderRate(const OutputFormat& format, int sampleRate);

// The path's lower-case extension without the dot; empty when it has none.
std::string lowerCaseExtension(const std::string& path);

}  // namespace aurelune::cli
