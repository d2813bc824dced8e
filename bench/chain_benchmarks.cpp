// Speed of the chain, reported as a real-time factor: seconds of 44.1 kHz
// stereo audio processed per second of CPU time. Blocks of 576 frames, as a
// player delivers them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/process_state.h"
#include "host/sample_pipeline.h"
#include "processors/multiband_compressor.h"
#include "processors/singleband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "settings/processor_settings.h"
#include "spectral/fft.h"

namespace aurelune {
namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kBlockFrames = 576;

// A few seconds of music-like stereo: a bass line, a chord, hats of noise and
// a stereo-wide pad, loud enough for the compressors to work.
std::vector<std::int16_t> musicLikeProgramme(int frames) {
    std::vector<std::int16_t> out(2 * static_cast<size_t>(frames));
    std::uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        noise = noise * 1664525u + 1013904223u;
        const double hat = ((noise >> 9) / 8388608.0 - 1.0) * std::exp(-40.0 * std::fmod(t, 0.25));
        const double bass = std::sin(2 * M_PI * 55.0 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t));
        const double chord = std::sin(2 * M_PI * 440.0 * t) + 0.7 * std::sin(2 * M_PI * 554.4 * t) +
                             0.5 * std::sin(2 * M_PI * 659.3 * t);
        const double padL = std::sin(2 * M_PI * 1800.0 * t + std::sin(2 * M_PI * 0.3 * t));
        const double padR = std::sin(2 * M_PI * 1800.0 * t + 1.9);
        const double l = 9000 * bass + 3000 * chord + 2500 * hat + 1500 * padL;
        const double r = 9000 * bass + 3000 * chord + 2500 * hat + 1500 * padR;
        out[2 * i] = static_cast<std::int16_t>(std::lround(std::fmax(-32768, std::fmin(32767, l))));
        out[2 * i + 1] = static_cast<std::int16_t>(std::lround(std::fmax(-32768, std::fmin(32767, r))));
    }
    return out;
}

void reportRealTime(benchmark::State& state, double framesPerIteration) {
    state.counters["realtime_x"] = benchmark::Counter(framesPerIteration / kSampleRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WholeChain(benchmark::State& state) {
    resetLibraryForTesting();
    const std::vector<std::int16_t> programme = musicLikeProgramme(10 * 44100);
    std::vector<std::int16_t> block(2 * kBlockFrames);
    size_t offset = 0;
    for (auto _ : state) {
        if (offset + block.size() > programme.size()) offset = 0;
        std::copy(programme.begin() + offset, programme.begin() + offset + block.size(), block.begin());
        offset += block.size();
        modifySamples(nullptr, block.data(), kBlockFrames, 16, 2, 44100);
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state, kBlockFrames);
}
BENCHMARK(BM_WholeChain);

// One stage driven alone, value by value, as the pipeline drives it.
template <typename Stage>
void driveStage(benchmark::State& state, Stage&& push) {
    const std::vector<std::int16_t> programme = musicLikeProgramme(10 * 44100);
    size_t offset = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2 * kBlockFrames; ++i) {
            if (offset >= programme.size()) offset = 0;
            benchmark::DoNotOptimize(push(static_cast<double>(programme[offset++])));
        }
    }
    reportRealTime(state, kBlockFrames);
}

void BM_StereoImageStage(benchmark::State& state) {
    resetLibraryForTesting();
    driveStage(state, [](double x) {
        stereoImageProcessor->pushSample(x, true);
        return stereoImageProcessor->pullSample(false);
    });
}
BENCHMARK(BM_StereoImageStage);

void BM_MultibandStage(benchmark::State& state) {
    resetLibraryForTesting();
    driveStage(state, [](double x) {
        multibandCompressor->pushSample(x, true);
        return multibandCompressor->pullSample(false);
    });
}
BENCHMARK(BM_MultibandStage);

void BM_SinglebandStage(benchmark::State& state) {
    resetLibraryForTesting();
    driveStage(state, [](double x) {
        singlebandCompressor->pushSample(x);
        return singlebandCompressor->pullSample(false);
    });
}
BENCHMARK(BM_SinglebandStage);

// The pipeline around the stages: switches, peaks, meter ring, dither, store.
void BM_PipelineOnly(benchmark::State& state) {
    resetLibraryForTesting();
    liveSettings.stereoEnabled = liveSettings.stereoDelayEnabled = 0;
    liveSettings.multiEnabled = liveSettings.multiDelayEnabled = 0;
    liveSettings.singleEnabled = 0;
    const std::vector<std::int16_t> programme = musicLikeProgramme(44100);
    std::vector<std::int16_t> block(2 * kBlockFrames);
    for (auto _ : state) {
        std::copy(programme.begin(), programme.begin() + block.size(), block.begin());
        modifySamples(nullptr, block.data(), kBlockFrames, 16, 2, 44100);
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state, kBlockFrames);
}
BENCHMARK(BM_PipelineOnly);

// One 2048-point transform, out of place from a spectrum that stays as it
// was, as the analysis and the synthesis run it. The chain runs 615 of them
// per second of stereo audio; the counter reports how many seconds of audio
// that transform budget covers per CPU second.
void BM_Transform(benchmark::State& state) {
    // Cache-line aligned, as the processors keep their spectra.
    struct Arrays {
        alignas(64) double sourceRe[2048];
        alignas(64) double sourceIm[2048];
        alignas(64) double re[2048];
        alignas(64) double im[2048];
    };
    static Arrays a;
    for (int i = 0; i < 2048; ++i) {
        a.sourceRe[i] = std::sin(0.01 * i) * 1000;
        a.sourceIm[i] = std::cos(0.03 * i) * 500;
    }
    for (auto _ : state) {
        fftWeighted(a.sourceIm, a.sourceRe, nullptr, a.im, a.re);
        benchmark::DoNotOptimize(a.re);
        benchmark::DoNotOptimize(a.im);
    }
    state.counters["realtime_x"] =
        benchmark::Counter(1.0 / 615.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Transform);

}  // namespace
}  // namespace aurelune

BENCHMARK_MAIN();
