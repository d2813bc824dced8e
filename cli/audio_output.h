#pragma once
// Writing the processed audio: 16-bit PCM in the container the output name
// asks for, appearing at its destination only when complete.

#include <cstdint>
#include <memory>
#include <string>

#include <sndfile.h>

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

private:
    struct Closer {
        void operator()(SNDFILE* sound) const { sf_close(sound); }
    };
    std::string path_;
    AtomicFile file_;
    std::unique_ptr<SNDFILE, Closer> sound_;  // closed before file_ goes
};

}  // namespace aurelune::cli
