// The decoding path and the meters under libFuzzer: every input is a file
// (a memory file, named by /proc/self/fd) that analyze would be given. It is
// opened by AudioInput as any file is (the probe, FFmpeg's demuxers and
// decoders, libsndfile for 16-bit FLAC and WAV, the damage checks) and
// measured to the end by the loudness, true-peak and level meters, read as
// 16-bit or, where the file holds more, as floats; then it is read again
// as process reads it, as 16-bit with damage kept. A refusal (CliError) is
// an answer; a crash, a sanitizer report, a hang or runaway memory is a
// fault.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/analysis/loudness_analysis.h"
#include "cli/audio_files/audio_input.h"
#include "cli/audio_files/library_log.h"
#include "cli/base/cli_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool routed = [] {
        aurelune::cli::routeLibraryLog(true);
        return true;
    }();
    (void)routed;
    const int descriptor = memfd_create("aurelune-decoder-fuzz", MFD_CLOEXEC);
    if (descriptor < 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = write(descriptor, data + done, size - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    try {
        (void)aurelune::cli::analyzeFile(path);
    } catch (const aurelune::cli::CliError&) {
    }
    // As process reads it: 16-bit values whatever the file holds, damage
    // kept (--allow-short), so the decoder goes on past every fault.
    try {
        aurelune::cli::AudioInput input(path, true);
        std::vector<std::int16_t> block(static_cast<std::size_t>(4096) * std::max(1, input.channels()));
        while (input.read(block.data(), 4096) == 4096) {
        }
    } catch (const aurelune::cli::CliError&) {
    }
    close(descriptor);
    return 0;
}
