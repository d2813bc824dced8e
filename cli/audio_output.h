#pragma once
// Writing the processed audio: 16-bit PCM in the container the output name
// asks for, appearing at its destination only when complete.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cli/atomic_file.h"

namespace aurelune::cli {

enum class OutputFormat { wav, flac };

// The format an output file name asks for by its extension (.wav, .flac, in
// any case); throws UsageError for anything else.
OutputFormat outputFormatFor(const std::string& path);

// A 16-bit PCM output file written through AtomicFile: it replaces its
// destination only at commit().
class AudioOutput {
public:
    AudioOutput(const std::string& path, int channels, int sampleRate);

    // Throws CliError when the data cannot be written.
    void write(const int16_t* samples, int frames);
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

    std::string path_;
    AtomicFile file_;
    Channel channel_;
    std::unique_ptr<SNDFILE, Closer> sound_;  // closed before channel_ and file_ go
};

}  // namespace aurelune::cli
