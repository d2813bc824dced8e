#pragma once
// Writing the processed audio: 16-bit PCM (24-bit or 32-bit float in the
// lossless formats) in the container and codec asked for, through FFmpeg's
// muxers and encoders, appearing at its destination only when complete. A WAV file becomes RF64 once it passes 4 GiB (ffmpeg,
// sox and libsndfile read it). "-" is standard output: a format that
// streams (WAV with open sizes, FLAC, Ogg, Opus, MP3) is written there block
// by block as it is made, so a live chain reaches the next program at once;
// M4A is built in an unnamed temporary file and copied out once complete,
// its index moved to the front (as every M4A written is: "faststart"), so
// the next program can read it as it comes and a failed run writes nothing
// of it. A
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
    // 16: 16-bit PCM from write(int16_t); 24 (integers) or 32 (floats, WAV
    // and raw only) from write(double): the lossless formats only.
    int bits = 16;
    // Standard output, a device or a pipe gets the file only once complete,
    // as M4A always does, so that it can be read back before it is sent.
    bool wholeBeforeSent = false;
    AudioTags tags;           // written as they are (see tagsForProcessedOutput)
};

// Whether `format` can be written with `bits` a sample (16 always; 24 for
// the lossless formats; 32, floats, for WAV and raw).
bool formatTakesBits(const OutputFormat& format, int bits);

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

    // Throws CliError when the data cannot be written. 16-bit outputs take
    // 16-bit frames; 24- and 32-bit ones values in 16-bit sample units
    // (full scale 32768), which a 24-bit output rounds to the nearest of
    // its steps (half to even, clipped to its range) and a 32-bit one keeps
    // as floats at full scale 1.0.
    void write(const int16_t* samples, long long frames);
    void write(const double* values, long long frames);
    // The file made whole (its trailer written) but not yet where it goes:
    // readable at completePath() until commit() or the object's end.
    void finish();
    // A path the complete file reads from (after finish()): its temporary
    // name, or for a pipe's whole file /proc/self/fd/N.
    std::string completePath() const;
    // finish() if not yet, then the file to its destination: renamed over
    // it, or copied out to standard output, a device or a pipe.
    void commit();

    struct Encoder;  // FFmpeg's state, in audio_output.cpp

private:
    std::string path_;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace aurelune::cli
