// Speed of the chain, reported as a real-time factor: seconds of 44.1 kHz
// stereo audio processed per second of CPU time. Blocks of 576 frames, as a
// player delivers them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/chain.h"
#include "processors/multiband_compressor.h"
#include "processors/singleband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "processors/true_peak_limiter.h"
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

// 16-bit stereo blocks of the music-like programme in place through a chain,
// as the player hands them over.
void runPlayerBlocks(benchmark::State& state, Chain& chain) {
    const std::vector<std::int16_t> programme = musicLikeProgramme(10 * 44100);
    std::vector<std::int16_t> block(2 * kBlockFrames);
    size_t offset = 0;
    for (auto _ : state) {
        if (offset + block.size() > programme.size()) offset = 0;
        std::copy(programme.begin() + offset, programme.begin() + offset + block.size(), block.begin());
        offset += block.size();
        chain.process(block.data(), kBlockFrames, 2);
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state, kBlockFrames);
}

// The player's path: 16-bit blocks in place through a chain, as module 1
// ("DISPLAY OFF") runs them, without the stereo statistics nobody shows.
void BM_WholeChain(benchmark::State& state) {
    Chain chain;
    chain.measureStereoImage(false);
    runPlayerBlocks(state, chain);
}
BENCHMARK(BM_WholeChain);

// One stage driven alone over the block's values, in runs of 256 as the
// chain drives it.
template <typename Stage>
void driveStage(benchmark::State& state, Stage&& run) {
    const std::vector<std::int16_t> programme = musicLikeProgramme(10 * 44100);
    std::vector<double> values(2 * kBlockFrames);
    size_t offset = 0;
    for (auto _ : state) {
        for (double& v : values) {
            if (offset >= programme.size()) offset = 0;
            v = programme[offset++];
        }
        for (int start = 0; start < 2 * kBlockFrames; start += 256) {
            run(values.data() + start, std::min(256, 2 * kBlockFrames - start));
        }
        benchmark::DoNotOptimize(values.data());
    }
    reportRealTime(state, kBlockFrames);
}

void BM_StereoImageStage(benchmark::State& state) {
    Chain chain;  // with the meters' statistics
    StereoImageProcessor& stage = chain.stereoImage();
    driveStage(state, [&stage](double* v, int n) { stage.processRun(v, n, true, false); });
}
BENCHMARK(BM_StereoImageStage);

void BM_MultibandStage(benchmark::State& state) {
    Chain chain;
    MultibandCompressor& stage = chain.multiband();
    driveStage(state, [&stage](double* v, int n) { stage.processRun(v, n, true, false); });
}
BENCHMARK(BM_MultibandStage);

void BM_SinglebandStage(benchmark::State& state) {
    Chain chain;
    SinglebandCompressor& stage = chain.singleband();
    const SinglebandParameters parameters = singlebandParameters(chain.settings());
    driveStage(state, [&](double* v, int n) { stage.processRun(v, n, false, parameters); });
}
BENCHMARK(BM_SinglebandStage);

// The pipeline around the stages: switches, peaks, meter ring, dither, store.
void BM_PipelineOnly(benchmark::State& state) {
    Chain chain;
    ProcessorSettings& s = chain.settings();
    s.stereoEnabled = s.stereoDelayEnabled = 0;
    s.multiEnabled = s.multiDelayEnabled = 0;
    s.singleEnabled = 0;
    const std::vector<std::int16_t> programme = musicLikeProgramme(44100);
    std::vector<std::int16_t> block(2 * kBlockFrames);
    for (auto _ : state) {
        std::copy(programme.begin(), programme.begin() + block.size(), block.begin());
        chain.process(block.data(), kBlockFrames, 2);
        benchmark::DoNotOptimize(block.data());
    }
    reportRealTime(state, kBlockFrames);
}
BENCHMARK(BM_PipelineOnly);

// The delivery stage at a ceiling of -1 dBTP after a gain in dB (the
// argument), on the programme above (sample peaks at -5.1 dBFS): 6 dB takes
// its peaks about 2 dB over the ceiling, as `process --loudness -9` does on a
// loud master, so the limiter works on every loud stretch; at 0 dB, 4 dB
// under the ceiling, only the detector works (near the peaks).
// Alone over the block's values, and in the whole chain beside BM_WholeChain
// (the stage's share is the difference).
void setDeliveryForBench(ProcessorSettings& s, double gainDb) {
    s.delivery.limiterEnabled = 1;
    s.delivery.ceiling = -1.0;
    s.delivery.gain = gainDb;
}

void BM_DeliveryStage(benchmark::State& state) {
    TruePeakLimiter stage;
    stage.setFormat(44100, 2);
    TruePeakLimiterParameters p;
    p.limit = true;
    p.gain = std::pow(10.0, static_cast<double>(state.range(0)) / 20.0);
    p.ceiling = 32768.0 * std::pow(10.0, -1.0 / 20.0);
    driveStage(state, [&](double* v, int n) { stage.process(v, n, p); });
}
BENCHMARK(BM_DeliveryStage)->Arg(6)->Arg(0);

void BM_WholeChainWithDelivery(benchmark::State& state) {
    Chain chain;
    chain.measureStereoImage(false);
    setDeliveryForBench(chain.settings(), static_cast<double>(state.range(0)));
    runPlayerBlocks(state, chain);
}
BENCHMARK(BM_WholeChainWithDelivery)->Arg(6)->Arg(0);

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
