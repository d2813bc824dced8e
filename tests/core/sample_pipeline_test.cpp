// The chain's block path: switches, mono double pass, dither, clipping and
// rounding, peaks, the input-meter delay and the refresh pacing, and the block
// path against the value-by-value chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "kernel_levels.h"
#include "engine/chain.h"
#include "engine/dither_generator.h"
#include "engine/sample_store.h"
#include "host/modify_samples.h"
#include "settings/processor_settings.h"
#include "spectral/vector_paths.h"
#include "test_signals.h"
#include "ui/meter_display.h"

namespace aurelune {
namespace {

class PipelineTest : public ::testing::Test {
protected:
    void allStagesOff() {
        liveSettings.stereoEnabled = 0;
        liveSettings.stereoDelayEnabled = 0;
        liveSettings.multiEnabled = 0;
        liveSettings.multiDelayEnabled = 0;
        liveSettings.singleEnabled = 0;
    }

    // The dither steps a fresh chain draws for its first `count` values.
    static std::vector<int> firstDitherSteps(int count) {
        DitherGenerator generator;
        std::vector<int> steps(count);
        generator.fillSteps(steps.data(), count);
        return steps;
    }

    Chain chain;
    ProcessorSettings& liveSettings = chain.settings();
};

TEST_F(PipelineTest, WithEveryStageOffOnlyTheDitherTouchesTheSignal) {
    allStagesOff();
    std::vector<std::int16_t> block = testing::musicLikeStereo(4000, 21);
    const std::vector<std::int16_t> input = block;
    const auto steps = firstDitherSteps(static_cast<int>(block.size()));
    chain.process(block.data(), 4000, 2);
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
    // For each case, a fresh chain's store skips ahead to a draw with the wanted step.
    for (const auto& c : cases) {
        DitherGenerator generator;
        int skip = 0;
        while (generator.next() % 100 != c.step) ++skip;
        std::vector<double> results(skip + 1, 0.0);
        results[skip] = c.y;
        std::vector<std::int16_t> stored(results.size());
        Chain fresh;
        fresh.store(results.data(), stored.data(), static_cast<std::int64_t>(results.size()));
        EXPECT_EQ(stored[skip], c.stored) << c.y << " step " << c.step;
        EXPECT_EQ(storeDithered(c.y, c.step), c.stored) << c.y << " step " << c.step;
    }
}

TEST_F(PipelineTest, MonoBlocksRunTwiceAndAverage) {
    liveSettings.stereoEnabled = 0;
    liveSettings.stereoDelayEnabled = 0;
    liveSettings.multiEnabled = 0;
    liveSettings.multiDelayEnabled = 0;
    chain.singleband().gain = 2.0;
    liveSettings.singleAttackSpeed = 0.0;
    std::vector<std::int16_t> block = {1000, -2000, 3001};
    const auto steps = firstDitherSteps(3);
    chain.process(block.data(), 3, 1);
    const double expected[3] = {2000.0, -4000.0, 6002.0};
    for (int i = 0; i < 3; ++i) {
        const double y = expected[i] + steps[i] * 0.01 - 0.5;
        EXPECT_EQ(block[i], static_cast<std::int16_t>(std::nearbyint(y))) << i;
    }
    const MeterValues m = chain.meters();
    EXPECT_EQ(m.inputPeak[0], m.inputPeak[1]);
    EXPECT_EQ(m.outputPeak[0], 6002.0);
    EXPECT_EQ(m.outputPeak[1], 6002.0);
    EXPECT_EQ(chain.meterChannel(), 0) << "six calls for three mono values";
}

TEST_F(PipelineTest, InputMetersTrailByTheSpectralLatencies) {
    // Both spectral stages on: the ring holds 6144 values and starts at zero.
    std::vector<std::int16_t> block(2 * 3072, 1000);
    chain.process(block.data(), 3072, 2);
    EXPECT_EQ(chain.meters().inputPeak[0], 0.0);
    EXPECT_EQ(chain.meters().inputPeak[1], 0.0);
    std::vector<std::int16_t> next(2, 1000);
    chain.process(next.data(), 1, 2);
    EXPECT_EQ(chain.meters().inputPeak[0], 1000.0);
}

TEST_F(PipelineTest, SwitchingAStageOffShortensTheMeterRingAtTheNextCall) {
    std::vector<std::int16_t> block(2 * 1500, 1000);
    chain.process(block.data(), 1500, 2);
    EXPECT_EQ(chain.meterRingPosition(), 3000);
    liveSettings.multiEnabled = 0;
    liveSettings.multiDelayEnabled = 0;
    std::vector<std::int16_t> frame(2, 1000);
    chain.process(frame.data(), 1, 2);
    EXPECT_EQ(chain.meterRingPosition(), 1) << "3000 is past the new length 2048: back to 0, then one more";
}

TEST_F(PipelineTest, OutputIsDelayedByEightThousandValuesAtTheDefaults) {
    liveSettings.singleEnabled = 0;
    std::vector<std::int16_t> block(2 * 8192, 0);
    block[2 * 100] = 10000;  // left, frame 100
    chain.process(block.data(), 8192, 2);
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
    chain.process(guard + 2, 0, 2);
    chain.process(guard + 2, -5, 2);
    for (short v : guard) EXPECT_EQ(v, 7);
    EXPECT_EQ(chain.meterRefreshAccumulator(), 0.5);
    EXPECT_EQ(chain.meters().inputPeak[0], 0.0);
    // The host's entry answers with the frame count it was given, whatever it is.
    EXPECT_EQ(modifySamples(nullptr, guard + 2, 0, 16, 2, 44100), 0);
    EXPECT_EQ(modifySamples(nullptr, guard + 2, -5, 16, 2, 44100), -5);
    for (short v : guard) EXPECT_EQ(v, 7);
}

TEST_F(PipelineTest, RefreshOnlyWhenTheAccumulatorReachesOne) {
    liveSettings.cpuUsage = 0.25;
    std::vector<std::int16_t> block(2 * 64, 0);
    // What the host's entry does after every block.
    auto block64 = [&] {
        chain.process(block.data(), 64, 2);
        if (chain.meterRefreshDue()) chain.takeMeterRefresh();
    };
    for (int n = 1; n <= 8; ++n) {
        block64();
        EXPECT_EQ(chain.meterRefreshAccumulator(), (n % 4) * 0.25) << "block " << n;
    }
    liveSettings.cpuUsage = 0.0;
    for (int n = 0; n < 4; ++n) block64();
    EXPECT_EQ(chain.meterRefreshAccumulator(), 0.0);
}

TEST_F(PipelineTest, NothingIsWrittenPastTheHostsBuffer) {
    constexpr int kGuard = 64;
    for (int channels : {1, 2}) {
        for (int frames : {1, 3, 576, 577}) {
            std::vector<std::int16_t> buffer(kGuard * 2 + frames * channels, 0x5A5A);
            for (int i = 0; i < frames * channels; ++i) buffer[kGuard + i] = static_cast<std::int16_t>(i * 97);
            chain.process(buffer.data() + kGuard, frames, channels);
            for (int i = 0; i < kGuard; ++i) {
                ASSERT_EQ(buffer[i], 0x5A5A);
                ASSERT_EQ(buffer[buffer.size() - 1 - i], 0x5A5A);
            }
        }
    }
}

TEST_F(PipelineTest, SameOutputWhateverTheBlockSizeAndKernelLevel) {
    const std::vector<std::int16_t> input = testing::musicLikeStereo(20000, 77, 14000);
    std::vector<std::int16_t> reference;
    int levelCount = 0;
    const KernelTable* const* levels = kernelLevels(levelCount);
    for (int level = 0; level < levelCount; ++level) {
        for (int blockFrames : {4096, 1, 2, 3, 64, 577, 1000}) {
            Chain fresh(*levels[level]);
            std::vector<std::int16_t> out = input;
            for (int start = 0; start < 20000; start += blockFrames) {
                const int frames = std::min(blockFrames, 20000 - start);
                fresh.process(out.data() + 2 * start, frames, 2);
            }
            if (reference.empty()) {
                reference = out;
            } else {
                ASSERT_EQ(out, reference) << levels[level]->name << ", blocks of " << blockFrames;
            }
        }
    }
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

PipelineTrace traceNow(const Chain& chain) {
    const MeterValues m = chain.meters();
    return {{m.inputPeak[0], m.inputPeak[1]}, {m.outputPeak[0], m.outputPeak[1]}, m.singleGain,
            chain.meterRefreshAccumulator(), chain.meterRingPosition(), chain.meterChannel()};
}

TEST_F(PipelineTest, BlocksMatchTheValueByValueChain) {
    // Each case runs the same input twice, each time through a fresh chain,
    // once in blocks and once value by value, in the same blocks and with the
    // same settings changes between blocks; samples, meters, gain and the
    // meter-ring position must agree after every block.
    struct Case {
        const char* name;
        int channels;
        int blockFrames;
        void (*settings)(ProcessorSettings&);                  // before the first block
        void (*betweenBlocks)(ProcessorSettings&, int block);  // before every block
    };
    const auto none = [](ProcessorSettings&, int) {};
    const auto defaults = [](ProcessorSettings&) {};
    const auto loudAndOdd = [](ProcessorSettings& s) {
        // Halves, ties, clipping and overs everywhere.
        s.preAmplifier = 2.5;
        s.postAmplifier = 1.5;
        s.singleMaximumValue = 9000;
        s.singleAttackSpeed = 4e-04;
        s.cpuUsage = 0.3;
    };
    const auto differences = [](ProcessorSettings& s) {
        s.stereoDifference = 1;
        s.multiDifference = 1;
        s.singleDifference = 1;
    };
    const auto stagesOffHalfGain = [](ProcessorSettings& s) {
        s.stereoEnabled = s.stereoDelayEnabled = 0;
        s.multiEnabled = s.multiDelayEnabled = 0;
        s.preAmplifier = 0.5;
    };
    const auto stagesOffInfiniteGain = [](ProcessorSettings& s) {
        // Zero times infinity: non-numbers, stored as silence; the rest clips.
        s.stereoEnabled = s.stereoDelayEnabled = 0;
        s.multiEnabled = s.multiDelayEnabled = 0;
        s.singleEnabled = 0;
        s.preAmplifier = std::numeric_limits<double>::infinity();
    };
    const auto switching = [](ProcessorSettings& s, int block) {
        // Stages and paths switched on and off, the meter ring length with them.
        s.stereoEnabled = block % 3 != 1;
        s.stereoDelayEnabled = block % 5 != 2;
        s.multiEnabled = block % 4 < 2;
        s.multiDelayEnabled = block % 7 != 3;
        s.multiDifference = block % 6 == 5;
        s.stereoDifference = block % 9 == 4;
        s.singleEnabled = block % 8 != 6;
        s.postAmplifier = 1.0 + 0.125 * (block % 3);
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
    // At every kernel level this machine runs: the value-by-value chain runs
    // none of the block path's meter and store kernels, so a level whose
    // kernels stray from the chain's arithmetic shows here.
    int levelCount = 0;
    const KernelTable* const* levels = kernelLevels(levelCount);
    for (int level = 0; level < levelCount; ++level)
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << levels[level]->name << ": " << c.name);
        const std::vector<std::int16_t> stereo = testing::musicLikeStereo(kFrames * 3 / 2, 33, 12000);
        const std::vector<std::int16_t> input(stereo.begin(), stereo.begin() + kFrames * c.channels);

        auto run = [&](bool valueByValue, std::vector<PipelineTrace>& traces) {
            Chain fresh(*levels[level]);
            c.settings(fresh.settings());
            std::vector<std::int16_t> out = input;
            int block = 0;
            for (int start = 0; start < kFrames; start += c.blockFrames, ++block) {
                c.betweenBlocks(fresh.settings(), block);
                const int frames = std::min(c.blockFrames, kFrames - start);
                std::int16_t* at = out.data() + static_cast<size_t>(start) * c.channels;
                if (valueByValue) {
                    fresh.processValueByValue(at, frames, c.channels);
                } else {
                    fresh.process(at, frames, c.channels);
                }
                // What the host's entry does after every block.
                if (fresh.meterRefreshDue()) fresh.takeMeterRefresh();
                traces.push_back(traceNow(fresh));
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


// The vector store against storeDithered, the plain store, on results of the
// chain where dither, clipping and rounding are easiest to get wrong.
// Each vector level's store by name, with its vector width: it stores whole
// vectors only.
struct StoreLevel {
    const char* name;
    int width;  // values per vector
};
const StoreLevel kStoreLevels[] = {{"sse2", 2}, {"avx2", 4}};

class VectorStoreTest : public ::testing::TestWithParam<StoreLevel> {
protected:
    void SetUp() override {
        if (findKernels(GetParam().name) == nullptr) GTEST_SKIP() << "not on this build or processor";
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

    // What the plain store makes of values with the given steps.
    static std::vector<std::int16_t> plainStore(const std::vector<double>& values,
                                                const std::vector<int>& steps) {
        std::vector<std::int16_t> out;
        for (std::size_t i = 0; i < values.size(); ++i) out.push_back(storeDithered(values[i], steps[i]));
        return out;
    }

    static std::vector<std::int16_t> vectorStore(const std::vector<double>& values,
                                                 const std::vector<int>& steps) {
        std::vector<std::int16_t> out(values.size(), 0x5A5A);
        const int count = static_cast<int>(values.size());
        EXPECT_EQ(findKernels(GetParam().name)->store(values.data(), steps.data(), count, out.data()), count);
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
        expectSame(vectorStore(values, steps), plainStore(values, steps), values, steps);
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
        const std::vector<std::int16_t> expected = plainStore(values, steps);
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
        EXPECT_EQ(findKernels(GetParam().name)->store(values.data(), steps.data(), count, out.data()), stored) << count;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(out[i], i < stored ? 1234 : 0x5A5A) << "count " << count << ", value " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, VectorStoreTest, ::testing::ValuesIn(kStoreLevels),
                         [](const ::testing::TestParamInfo<StoreLevel>& level) { return level.param.name; });

}  // namespace
}  // namespace aurelune
