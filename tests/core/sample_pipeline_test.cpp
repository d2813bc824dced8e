// The per-block and per-value chain: switches, mono double pass, dither,
// clipping and rounding, peaks, the input-meter delay and the refresh pacing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "host/process_state.h"
#include "host/sample_pipeline.h"
#include "host/sample_store_avx2.h"
#include "host/sample_store_sse2.h"
#include "processors/singleband_compressor.h"
#include "settings/processor_settings.h"
#include "spectral/vector_paths.h"
#include "test_signals.h"
#include "ui/meter_display.h"

namespace aurelune {
namespace {

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override { resetLibraryForTesting(); }

    static void allStagesOff() {
        liveSettings.stereoEnabled = 0;
        liveSettings.stereoDelayEnabled = 0;
        liveSettings.multiEnabled = 0;
        liveSettings.multiDelayEnabled = 0;
        liveSettings.singleEnabled = 0;
    }

    // The dither offsets rand() will give for the next `count` values,
    // without disturbing the sequence the pipeline then sees.
    static std::vector<int> nextDitherSteps(int count) {
        std::vector<int> steps;
        std::srand(1);
        for (int i = 0; i < count; ++i) steps.push_back(std::rand() % 100);
        std::srand(1);
        return steps;
    }
};

TEST_F(PipelineTest, WithEveryStageOffOnlyTheDitherTouchesTheSignal) {
    allStagesOff();
    std::vector<std::int16_t> block = testing::musicLikeStereo(4000, 21);
    const std::vector<std::int16_t> input = block;
    const auto steps = nextDitherSteps(static_cast<int>(block.size()));
    EXPECT_EQ(modifySamples(nullptr, block.data(), 4000, 16, 2, 44100), 4000);
    int lowered = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        // x + offset rounds back to x, except x - 0.5 for odd x, which goes to the even neighbour.
        const bool oddAtMinusHalf = steps[i] == 0 && (input[i] % 2 != 0);
        ASSERT_EQ(block[i], input[i] - (oddAtMinusHalf ? 1 : 0)) << i;
        lowered += oddAtMinusHalf;
    }
    EXPECT_GT(lowered, 0);
}

TEST_F(PipelineTest, StoreClipsAndRoundsHalfToEven) {
    struct Case { double y; int step; std::int16_t stored; };
    const Case cases[] = {
        {40000.5, 0, 32767}, {-40000.5, 0, -32768}, {32766.6 + 0.5, 0, 32767},
        {2.0, 0, 2},   // 1.5 -> 2
        {3.0, 0, 2},   // 2.5 -> 2
        {-2.0, 0, -2}, // -2.5 -> -2
        {-3.0, 0, -4}, // -3.5 -> -4
        {5.0, 99, 5},  // 5.49 -> 5
        {5.0, 50, 5},  // 5.0
        {std::numeric_limits<double>::quiet_NaN(), 37, 0},
        {std::numeric_limits<double>::infinity(), 37, 32767},
    };
    // Pick, for each case, a rand() value with the wanted step by skipping ahead.
    for (const auto& c : cases) {
        std::srand(1);
        int skip = 0;
        while (std::rand() % 100 != c.step) ++skip;
        std::srand(1);
        for (int i = 0; i < skip; ++i) std::rand();
        EXPECT_EQ(storeSample(c.y), c.stored) << c.y << " step " << c.step;
    }
}

TEST_F(PipelineTest, MonoBlocksRunTwiceAndAverage) {
    liveSettings.stereoEnabled = 0;
    liveSettings.stereoDelayEnabled = 0;
    liveSettings.multiEnabled = 0;
    liveSettings.multiDelayEnabled = 0;
    singleGain = 2.0;
    liveSettings.singleAttackSpeed = 0.0;
    std::vector<std::int16_t> block = {1000, -2000, 3001};
    const auto steps = nextDitherSteps(3);
    modifySamples(nullptr, block.data(), 3, 16, 1, 44100);
    const double expected[3] = {2000.0, -4000.0, 6002.0};
    for (int i = 0; i < 3; ++i) {
        const double y = expected[i] + steps[i] * 0.01 - 0.5;
        EXPECT_EQ(block[i], static_cast<std::int16_t>(std::nearbyint(y))) << i;
    }
    EXPECT_EQ(inputPeakLeft, inputPeakRight);
    EXPECT_EQ(outputPeakLeft, 6002.0);
    EXPECT_EQ(outputPeakRight, 6002.0);
    EXPECT_EQ(currentChannel, 0) << "six calls for three mono values";
}

TEST_F(PipelineTest, InputMetersTrailByTheSpectralLatencies) {
    // Both spectral stages on: the ring holds 6144 values and starts at zero.
    std::vector<std::int16_t> block(2 * 3072, 1000);
    modifySamples(nullptr, block.data(), 3072, 16, 2, 44100);
    EXPECT_EQ(inputPeakLeft, 0.0);
    EXPECT_EQ(inputPeakRight, 0.0);
    std::vector<std::int16_t> next(2, 1000);
    modifySamples(nullptr, next.data(), 1, 16, 2, 44100);
    EXPECT_EQ(inputPeakLeft, 1000.0);

}

TEST_F(PipelineTest, SwitchingAStageOffShortensTheMeterRingAtTheNextCall) {
    std::vector<std::int16_t> block(2 * 1500, 1000);
    modifySamples(nullptr, block.data(), 1500, 16, 2, 44100);
    EXPECT_EQ(inputMeterDelayPosition, 3000);
    liveSettings.multiEnabled = 0;
    liveSettings.multiDelayEnabled = 0;
    std::vector<std::int16_t> frame(2, 1000);
    modifySamples(nullptr, frame.data(), 1, 16, 2, 44100);
    EXPECT_EQ(inputMeterDelayPosition, 1) << "3000 is past the new length 2048: back to 0, then one more";
}

TEST_F(PipelineTest, OutputIsDelayedBySixThousandValuesAtTheDefaults) {
    liveSettings.singleEnabled = 0;
    std::vector<std::int16_t> block(2 * 8192, 0);
    block[2 * 100] = 10000;  // left, frame 100
    modifySamples(nullptr, block.data(), 8192, 16, 2, 44100);
    int loudest = 0;
    for (size_t i = 1; i < block.size(); ++i) {
        if (std::abs(block[i]) > std::abs(block[loudest])) loudest = static_cast<int>(i);
    }
    EXPECT_EQ(loudest, 200 + 4096 + 4096) << "stereo processed 4096 + multiband 4096";
}

TEST_F(PipelineTest, BlocksOtherThanSixteenBitAreLeftAlone) {
    std::vector<std::int16_t> block = {1, 2, 3, 4};
    const auto before = block;
    EXPECT_EQ(modifySamples(nullptr, block.data(), 2, 24, 2, 44100), 2);
    EXPECT_EQ(block, before);
}

TEST_F(PipelineTest, EmptyBlocksProcessNothingButPaceTheMeters) {
    liveSettings.cpuUsage = 0.25;
    std::int16_t guard[4] = {7, 7, 7, 7};
    EXPECT_EQ(modifySamples(nullptr, guard + 2, 0, 16, 2, 44100), 0);
    EXPECT_EQ(modifySamples(nullptr, guard + 2, -5, 16, 2, 44100), -5);
    for (short v : guard) EXPECT_EQ(v, 7);
    EXPECT_EQ(meterRefreshAccumulator, 0.5);
    EXPECT_EQ(inputPeakLeft, 0.0);
}

TEST_F(PipelineTest, RefreshOnlyWhenTheAccumulatorReachesOne) {
    liveSettings.cpuUsage = 0.25;
    std::vector<std::int16_t> block(2 * 64, 0);
    for (int n = 1; n <= 8; ++n) {
        modifySamples(nullptr, block.data(), 64, 16, 2, 44100);
        EXPECT_EQ(meterRefreshAccumulator, (n % 4) * 0.25) << "block " << n;
    }
    liveSettings.cpuUsage = 0.0;
    for (int n = 0; n < 4; ++n) modifySamples(nullptr, block.data(), 64, 16, 2, 44100);
    EXPECT_EQ(meterRefreshAccumulator, 0.0);
}

TEST_F(PipelineTest, NothingIsWrittenPastTheHostsBuffer) {
    constexpr int kGuard = 64;
    for (int channels : {1, 2}) {
        for (int frames : {1, 3, 576, 577}) {
            std::vector<std::int16_t> buffer(kGuard * 2 + frames * channels, 0x5A5A);
            for (int i = 0; i < frames * channels; ++i) buffer[kGuard + i] = static_cast<std::int16_t>(i * 97);
            modifySamples(nullptr, buffer.data() + kGuard, frames, 16, channels, 44100);
            for (int i = 0; i < kGuard; ++i) {
                ASSERT_EQ(buffer[i], 0x5A5A);
                ASSERT_EQ(buffer[buffer.size() - 1 - i], 0x5A5A);
            }
        }
    }
}

TEST_F(PipelineTest, SameOutputWhateverTheBlockSize) {
    const std::vector<std::int16_t> input = testing::musicLikeStereo(20000, 77, 14000);
    std::vector<std::int16_t> reference;
    for (int blockFrames : {4096, 1, 2, 3, 64, 577, 1000}) {
        resetLibraryForTesting();
        std::vector<std::int16_t> out = input;
        for (int start = 0; start < 20000; start += blockFrames) {
            const int frames = std::min(blockFrames, 20000 - start);
            modifySamples(nullptr, out.data() + 2 * start, frames, 16, 2, 44100);
        }
        if (reference.empty()) {
            reference = out;
        } else {
            ASSERT_EQ(out, reference) << "blocks of " << blockFrames;
        }
    }
}

// What modifySamples does, one value at a time through processSample and
// storeSample: the reference the block path must match to the bit.
void modifySamplesValueByValue(std::int16_t* samples, int frames, int channels) {
    inputPeakLeft = inputPeakRight = 0.0;
    outputPeakLeft = outputPeakRight = 0.0;
    channelCount = channels;
    for (int i = 0; i < frames * channels; ++i) {
        const double x = samples[i];
        double y = processSample(x);
        if (channels == 1) y = (processSample(x) + y) * 0.5;
        samples[i] = storeSample(y);
    }
    meterRefreshAccumulator = meterRefreshAccumulator + liveSettings.cpuUsage;
    if (meterRefreshAccumulator >= 1.0) refreshMeters();
}

// Everything a block leaves behind besides the samples.
struct PipelineTrace {
    double inputPeaks[2], outputPeaks[2], gain, accumulator;
    std::int32_t ringPosition;
    int channel;
    bool operator==(const PipelineTrace& o) const {
        return inputPeaks[0] == o.inputPeaks[0] && inputPeaks[1] == o.inputPeaks[1] &&
               outputPeaks[0] == o.outputPeaks[0] && outputPeaks[1] == o.outputPeaks[1] &&
               gain == o.gain && accumulator == o.accumulator && ringPosition == o.ringPosition &&
               channel == o.channel;
    }
};

PipelineTrace traceNow() {
    return {{inputPeakLeft, inputPeakRight}, {outputPeakLeft, outputPeakRight}, singleGain,
            meterRefreshAccumulator, inputMeterDelayPosition, currentChannel};
}

TEST_F(PipelineTest, BlocksMatchTheValueByValueChain) {
    // Each case runs the same input twice from a fresh library, once through
    // modifySamples and once value by value, in the same blocks and with the
    // same settings changes between blocks; samples, meters, gain and the
    // meter-ring position must agree after every block.
    struct Case {
        const char* name;
        int channels;
        int blockFrames;
        void (*settings)();               // before the first block
        void (*betweenBlocks)(int block);  // before every block
    };
    const auto none = [](int) {};
    const auto defaults = [] {};
    const auto loudAndOdd = [] {
        // Halves, ties, clipping and overs everywhere.
        liveSettings.preAmplifier = 2.5;
        liveSettings.postAmplifier = 1.5;
        liveSettings.singleMaximumValue = 9000;
        liveSettings.singleAttackSpeed = 4e-04;
        liveSettings.cpuUsage = 0.3;
    };
    const auto differences = [] {
        liveSettings.stereoDifference = 1;
        liveSettings.multiDifference = 1;
        liveSettings.singleDifference = 1;
    };
    const auto stagesOffHalfGain = [] {
        liveSettings.stereoEnabled = liveSettings.stereoDelayEnabled = 0;
        liveSettings.multiEnabled = liveSettings.multiDelayEnabled = 0;
        liveSettings.preAmplifier = 0.5;
    };
    const auto stagesOffInfiniteGain = [] {
        // Zero times infinity: non-numbers, stored as silence; the rest clips.
        liveSettings.stereoEnabled = liveSettings.stereoDelayEnabled = 0;
        liveSettings.multiEnabled = liveSettings.multiDelayEnabled = 0;
        liveSettings.singleEnabled = 0;
        liveSettings.preAmplifier = std::numeric_limits<double>::infinity();
    };
    const auto switching = [](int block) {
        // Stages and paths switched on and off, the meter ring length with them.
        liveSettings.stereoEnabled = block % 3 != 1;
        liveSettings.stereoDelayEnabled = block % 5 != 2;
        liveSettings.multiEnabled = block % 4 < 2;
        liveSettings.multiDelayEnabled = block % 7 != 3;
        liveSettings.multiDifference = block % 6 == 5;
        liveSettings.stereoDifference = block % 9 == 4;
        liveSettings.singleEnabled = block % 8 != 6;
        liveSettings.postAmplifier = 1.0 + 0.125 * (block % 3);
    };
    const Case cases[] = {
        {"defaults, stereo, 576", 2, 576, defaults, none},
        {"defaults, stereo, 1", 2, 1, defaults, none},
        {"defaults, mono, 577", 1, 577, defaults, none},
        {"defaults, mono, 128", 1, 128, defaults, none},
        {"loud, stereo, 4096", 2, 4096, loudAndOdd, none},
        {"loud, mono, 3", 1, 3, loudAndOdd, none},
        {"loud, three channels, 131", 3, 131, loudAndOdd, none},
        {"differences, stereo, 1000", 2, 1000, differences, none},
        {"differences, mono, 129", 1, 129, differences, none},
        {"stages off, half gain, stereo, 257", 2, 257, stagesOffHalfGain, none},
        {"stages off, infinite gain, mono, 300", 1, 300, stagesOffInfiniteGain, none},
        {"switching, stereo, 700", 2, 700, defaults, switching},
        {"switching, mono, 1500", 1, 1500, defaults, switching},
    };
    constexpr int kFrames = 14000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t> stereo = testing::musicLikeStereo(kFrames * 3 / 2, 33, 12000);
        const std::vector<std::int16_t> input(stereo.begin(), stereo.begin() + kFrames * c.channels);

        auto run = [&](bool valueByValue, std::vector<PipelineTrace>& traces) {
            resetLibraryForTesting();
            c.settings();
            std::vector<std::int16_t> out = input;
            int block = 0;
            for (int start = 0; start < kFrames; start += c.blockFrames, ++block) {
                c.betweenBlocks(block);
                const int frames = std::min(c.blockFrames, kFrames - start);
                std::int16_t* at = out.data() + static_cast<size_t>(start) * c.channels;
                if (valueByValue) {
                    modifySamplesValueByValue(at, frames, c.channels);
                } else {
                    modifySamples(nullptr, at, frames, 16, c.channels, 44100);
                }
                traces.push_back(traceNow());
            }
            return out;
        };
        std::vector<PipelineTrace> expectedTraces, gotTraces;
        const std::vector<std::int16_t> expected = run(true, expectedTraces);
        const std::vector<std::int16_t> got = run(false, gotTraces);
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "value " << i;
        for (size_t b = 0; b < gotTraces.size(); ++b) ASSERT_TRUE(gotTraces[b] == expectedTraces[b]) << "block " << b;
        EXPECT_NE(got, input) << "the case should change the signal";
    }
}

TEST_F(PipelineTest, MeterPositions) {
    struct Case { double peak; std::int32_t position; };
    const Case peaks[] = {{49.0, 0}, {50.0, 1}, {32649.0, 326}, {32650.0, 327}, {32767.0, 328}, {32768.0, 328}};
    for (const auto& c : peaks) EXPECT_EQ(barPosition(c.peak * 0.01), c.position) << c.peak;
    const Case stats[] = {{0.004, 0}, {0.005, 1}, {0.995, 100}, {1.0, 100}};
    for (const auto& c : stats) EXPECT_EQ(barPosition(c.peak * 100), c.position) << c.peak;
    EXPECT_EQ(barPosition(100 * 1.0 - 100 * (1.0 - 0.57)), 57);
}


// The vector store against storeSample, the plain store, on results of the
// chain where dither, clipping and rounding are easiest to get wrong.
struct StoreLevel {
    const char* name;
    bool (*runs)();
    int (*store)(const double*, const int*, int, std::int16_t*);
    int width;  // values per vector
};
const StoreLevel kStoreLevels[] = {
    {"sse2", [] { return true; }, storeDitheredSse2, 2},
    {"avx2", avx2Available, storeDitheredAvx2, 4},
};

class VectorStoreTest : public ::testing::TestWithParam<StoreLevel> {
protected:
    void SetUp() override {
        if (!GetParam().runs()) GTEST_SKIP() << "not on this build or processor";
    }

    static std::vector<double> trickyResults() {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {
            // With step 0 (offset -0.50) these become exact halves, odd and even
            // neighbours both; with step 50 (offset +0.00) the halves below do.
            0.0, -0.0, 1.0, 2.0, 3.0, 4.0, -1.0, -2.0, -3.0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5,
            // Either side of a half.
            std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), std::nextafter(0.5, 0.0),
            std::nextafter(0.5, 1.0), std::nextafter(-1.0, 0.0), std::nextafter(-1.0, -2.0),
            5e-324, -5e-324, 1e-300,
            // Just inside the range, on it, and just outside.
            32766.6, 32767.0, 32767.49, 32767.5, std::nextafter(32767.5, 0.0), 32767.51, 32768.0,
            32768.5, 32769.0, -32767.0, -32767.49, -32767.5, -32768.0, std::nextafter(-32767.5, 0.0),
            -32768.49, -32768.5, -32769.0,
            // Far outside: clipped before any conversion could overflow.
            40000.0, -40000.0, 2147483648.0, -2147483649.0, 1e300, -1e300,
            std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
            inf, -inf, nan, -nan,
        };
    }

    // Results of the chain, each tricky one met with every dither step at
    // least once: the sequence that srand(seed) makes rand() deal out decides
    // where each one goes; the gaps are filled with values in and around the
    // 16-bit range on a 0.005 grid (near-ties after any offset). Returns the
    // steps alongside, a whole number of vectors long.
    static std::vector<double> everyValueWithEveryStep(unsigned seed, std::vector<int>& steps) {
        const std::vector<double> tricky = trickyResults();
        std::vector<std::size_t> used(100, 0);
        int stepsLeft = 100;
        testing::SeededNoise noise(seed);
        std::vector<double> values;
        steps.clear();
        std::srand(seed);
        while (stepsLeft > 0 || values.size() % 8 != 0) {
            const int step = std::rand() % 100;
            steps.push_back(step);
            if (used[step] < tricky.size()) {
                values.push_back(tricky[used[step]]);
                if (++used[step] == tricky.size()) --stepsLeft;
            } else {
                values.push_back(noise.next(7000000) * 0.005);
            }
        }
        return values;
    }

    // What storeSample makes of values, drawing rand() from srand(seed).
    static std::vector<std::int16_t> plainStore(const std::vector<double>& values, unsigned seed) {
        std::srand(seed);
        std::vector<std::int16_t> out;
        for (double y : values) out.push_back(storeSample(y));
        return out;
    }

    static std::vector<std::int16_t> vectorStore(const std::vector<double>& values,
                                                 const std::vector<int>& steps) {
        std::vector<std::int16_t> out(values.size(), 0x5A5A);
        const int count = static_cast<int>(values.size());
        EXPECT_EQ(GetParam().store(values.data(), steps.data(), count, out.data()), count);
        return out;
    }

    static void expectSame(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& expected,
                           const std::vector<double>& values, const std::vector<int>& steps) {
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], expected[i]) << "value " << i << ": " << values[i] << " step " << steps[i];
        }
    }
};

TEST_P(VectorStoreTest, MatchesThePlainStoreForEveryTrickyValueAndStep) {
    for (unsigned seed : {1u, 2024u}) {
        SCOPED_TRACE(seed);
        std::vector<int> steps;
        const std::vector<double> values = everyValueWithEveryStep(seed, steps);
        expectSame(vectorStore(values, steps), plainStore(values, seed), values, steps);
    }
}

TEST_P(VectorStoreTest, HostRoundingModeChangesNeitherStore) {
    // In every mode the dither arithmetic rounds alike in both stores, and the
    // final rounding stays to nearest, halves to even, in both.
    struct Mode { int mode; const char* name; };
    const Mode modes[] = {{FE_UPWARD, "upward"}, {FE_DOWNWARD, "downward"}, {FE_TOWARDZERO, "toward zero"},
                          {FE_TONEAREST, "to nearest"}};
    std::vector<int> steps;
    const std::vector<double> values = everyValueWithEveryStep(7, steps);
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(std::fesetround(m.mode), 0);
        const std::vector<std::int16_t> got = vectorStore(values, steps);
        const std::vector<std::int16_t> expected = plainStore(values, 7);
        std::fesetround(FE_TONEAREST);
        expectSame(got, expected, values, steps);
    }

    // Step 0 makes the dither exact, so these results cannot depend on the mode
    // at all: a conversion that followed the mode would round the halves away.
    struct Case { double y; std::int16_t stored; };
    const Case cases[] = {
        {1.0, 0}, {2.0, 2}, {3.0, 2}, {4.0, 4}, {0.0, 0}, {-1.0, -2}, {-2.0, -2}, {-3.0, -4},
        {1.25, 1}, {1.75, 1}, {-1.25, -2}, {-1.75, -2}, {32767.75, 32767}, {-32767.25, -32768},
    };
    std::vector<double> ys;
    std::vector<std::int16_t> stored;
    for (const auto& c : cases) {
        ys.push_back(c.y);
        stored.push_back(c.stored);
    }
    while (ys.size() % 4 != 0) {
        ys.push_back(0.5);  // 0.0
        stored.push_back(0);
    }
    const std::vector<int> zeroSteps(ys.size(), 0);
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(std::fesetround(m.mode), 0);
        const std::vector<std::int16_t> got = vectorStore(ys, zeroSteps);
        std::fesetround(FE_TONEAREST);
        expectSame(got, stored, ys, zeroSteps);
    }
}

TEST_P(VectorStoreTest, StoresWholeVectorsOnlyAndNothingPastThem) {
    const std::vector<double> values(16, 1234.0);
    const std::vector<int> steps(16, 50);
    for (int count = 0; count <= 16; ++count) {
        const int stored = count - count % GetParam().width;
        std::vector<std::int16_t> out(16, 0x5A5A);
        EXPECT_EQ(GetParam().store(values.data(), steps.data(), count, out.data()), stored) << count;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(out[i], i < stored ? 1234 : 0x5A5A) << "count " << count << ", value " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, VectorStoreTest, ::testing::ValuesIn(kStoreLevels),
                         [](const ::testing::TestParamInfo<StoreLevel>& level) { return level.param.name; });

}  // namespace
}  // namespace aurelune
