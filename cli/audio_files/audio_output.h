#pragma once
// Writing the processed audio: 16-bit PCM in the container and codec asked
// for, appearing at its destination only when complete. "-" is standard
// output: the file is built in an unnamed temporary file (most containers
// finish their header only at the end) and copied out once complete, so a
// failed run writes nothing there either. A character device or a pipe named
// as the output (/dev/null, a FIFO) is written the same way.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/audio_files/atomic_file.h"
#include "cli/audio_files/audio_tags.h"
#include "cli/audio_files/output_format.h"

namespace aurelune::cli {

// The format an output file name asks for by its extension; throws
// UsageError naming the extensions there are.
const OutputFormat& outputFormatFor(const std::string& path);

struct OutputOptions {
    int quality = -1;         // 0 ... 10, lossy formats only; -1: the format's default
    bool mayReplace = true;   // false: an existing destination is refused
    AudioTags tags;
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

    // libsndfile reaches the file through these, so that a failed write is
    // seen wherever it happens, also while closing (the FLAC encoder writes
    // its last frames and the stream header only then and reports nothing).
    struct Channel {
        int descriptor = -1;
        int firstError = 0;  // errno of the first failed write or seek
    };

private:
    struct Closer {
        void operator()(SNDFILE* sound) const { sf_close(sound); }
    };
    [[noreturn]] void failWrite(const std::string& libraryReason) const;
    void copyOut();  // the unnamed file to standard output or the device

    std::string path_;
    std::string devicePath_;          // a device or pipe written like standard output
    std::optional<AtomicFile> file_;  // none for standard output and devices
    int unnamedDescriptor_ = -1;      // standard output's temporary file
    int channels_ = 0;
    bool viaFloat_ = false;
    std::vector<float> floatBlock_;
    Channel channel_;
    std::unique_ptr<SNDFILE, Closer> sound_;  // closed before channel_ and file_ go
};

}  // namespace aurelune::cli
