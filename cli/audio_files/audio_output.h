#pragma once
// Writing the processed audio: 16-bit PCM in the container and codec asked
// for, through FFmpeg's muxers and encoders, appearing at its destination
// only when complete. A WAV file becomes RF64 once it passes 4 GiB (ffmpeg,
// sox and libsndfile read it). "-" is standard output: a format that
// streams (WAV with open sizes, FLAC, Ogg, Opus, MP3) is written there block
// by block as it is made, so a live chain reaches the next program at once;
// M4A, whose index is written last, is built in an unnamed temporary file
// and copied out once complete, so a failed run writes nothing of it. A
// character device or a pipe named as the output (/dev/null, a FIFO) is
// written the same way.
//
// The encoder gets the 16-bit values as they are (converted exactly to its
// own sample format), at the stream's rate; only a format that cannot take
// the rate (Opus at 44.1 kHz) gets them resampled, by libsoxr at very high
// quality.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/audio_files/atomic_file.h"
#include "cli/audio_files/audio_tags.h"
#include "cli/audio_files/output_format.h"

namespace aurelune::cli {

// The format an output file name asks for by its extension; throws
// UsageError naming the extensions there are.
const OutputFormat& outputFormatFor(const std::string& path);

struct OutputOptions {
    int quality = -1;         // 0 ... 10, lossy formats only; -1: the format's default
    int bitrateKbps = 0;      // > 0: this bit rate (lossy formats) instead of a quality
    bool mayReplace = true;   // false: an existing destination is refused
    AudioTags tags;           // written as they are (see tagsForProcessedOutput)
};

// True when the output `path` is standard output: "-", or a name of the
// file or device standard output is open on (/dev/stdout).
bool isStandardOutput(const std::string& path);

class AudioOutput {
public:
    // Format from the name's extension, an existing file replaced: what
    // `demo` and `play --output` write.
    AudioOutput(const std::string& path, int channels, int sampleRate);
    // Throws CliError when the format cannot hold the audio or the
    // destination cannot be written.
    AudioOutput(const std::string& path, const OutputFormat& format, int channels, int sampleRate,
                const OutputOptions& options);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Throws CliError when the data cannot be written.
    void write(const int16_t* samples, long long frames);
    void commit();

    struct Encoder;  // FFmpeg's state, in audio_output.cpp

private:
    std::string path_;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace aurelune::cli
