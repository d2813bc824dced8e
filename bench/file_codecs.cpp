// Decoding and encoding WAV and FLAC through the host's file classes
// (FFmpeg's libraries) beside plain libsndfile calls, the way the host read
// and wrote them before, in one run: real-time factors of 16-bit 44.1 kHz
// stereo, best of five, one core.
//
// Usage: aurelune_file_bench [FOLDER]   (files are written there; default /tmp)

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/audio_files/atomic_file.h"
#include "cli/audio_files/audio_input.h"
#include "cli/audio_files/audio_output.h"

namespace {

using aurelune::cli::AudioInput;
using aurelune::cli::AudioOutput;

constexpr int kRate = 44100;
constexpr int kSeconds = 120;
constexpr int kBlock = 32768;  // frames per call, as `process` reads and writes

std::vector<int16_t> programme() {
    std::vector<int16_t> samples(static_cast<std::size_t>(kRate) * kSeconds * 2);
    unsigned noise = 1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i / 2) / kRate;
        const double tone = 6000.0 * std::sin(2 * M_PI * (i % 2 ? 330.0 : 220.0) * t);
        samples[i] = static_cast<int16_t>(tone + static_cast<int>(noise >> 20) - 2048);
    }
    return samples;
}

double bestSeconds(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// As the host wrote before: libsndfile into an atomic file (a temporary
// name, synced and renamed at the end).
void writeWithSndfile(const std::string& path, int format, const std::vector<int16_t>& samples) {
    aurelune::cli::AtomicFile atomic(path, true);
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = format;
    SNDFILE* file = sf_open_fd(atomic.descriptor(), SFM_WRITE, &info, SF_FALSE);
    for (std::size_t done = 0; done < samples.size(); done += 2 * kBlock)
        sf_writef_short(file, samples.data() + done,
                        static_cast<sf_count_t>(std::min<std::size_t>(kBlock, (samples.size() - done) / 2)));
    sf_close(file);
    atomic.commit();
}

void writeWithHost(const std::string& path, const std::vector<int16_t>& samples) {
    AudioOutput output(path, 2, kRate);
    for (std::size_t done = 0; done < samples.size(); done += 2 * kBlock)
        output.write(samples.data() + done,
                     static_cast<long long>(std::min<std::size_t>(kBlock, (samples.size() - done) / 2)));
    output.commit();
}

long long readWithSndfile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<int16_t> block(2 * kBlock);
    long long frames = 0;
    for (sf_count_t got; (got = sf_readf_short(file, block.data(), kBlock)) > 0;) frames += got;
    sf_close(file);
    return frames;
}

long long readWithHost(const std::string& path) {
    AudioInput input(path);
    std::vector<int16_t> block(2 * kBlock);
    long long frames = 0;
    for (int got; (got = input.read(block.data(), kBlock)) > 0;) frames += got;
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const std::vector<int16_t> samples = programme();
    std::printf("%d s of 44.1 kHz stereo, best of five, real-time factor (higher is faster)\n",
                kSeconds);
    std::printf("%-6s %-7s %12s %12s\n", "format", "", "libsndfile", "FFmpeg (host)");
    struct Kind {
        const char* name;
        int sndfileFormat;
    };
    for (const Kind& kind : {Kind{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                             Kind{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
        const std::string old = folder + "/bench-sndfile." + kind.name;
        const std::string now = folder + "/bench-host." + kind.name;
        const double writeOld = bestSeconds([&] { writeWithSndfile(old, kind.sndfileFormat, samples); });
        const double writeNew = bestSeconds([&] { writeWithHost(now, samples); });
        const double readOld = bestSeconds([&] { readWithSndfile(old); });
        const double readNew = bestSeconds([&] { readWithHost(old); });
        std::printf("%-6s %-7s %11.0fx %11.0fx\n", kind.name, "encode", kSeconds / writeOld,
                    kSeconds / writeNew);
        std::printf("%-6s %-7s %11.0fx %11.0fx\n", kind.name, "decode", kSeconds / readOld,
                    kSeconds / readNew);
        std::remove(old.c_str());
        std::remove(now.c_str());
    }
    return 0;
}
