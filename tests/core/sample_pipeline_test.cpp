// The per-block and per-value chain: switches, mono double pass, dither,
// clipping and rounding, peaks, the input-meter delay and the refresh pacing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "host/process_state.h"
#include "host/sample_pipeline.h"
#include "processors/singleband_compressor.h"
#include "settings/processor_settings.h"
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

TEST_F(PipelineTest, MeterPositions) {
    struct Case { double peak; std::int32_t position; };
    const Case peaks[] = {{49.0, 0}, {50.0, 1}, {32649.0, 326}, {32650.0, 327}, {32767.0, 328}, {32768.0, 328}};
    for (const auto& c : peaks) EXPECT_EQ(barPosition(c.peak * 0.01), c.position) << c.peak;
    const Case stats[] = {{0.004, 0}, {0.005, 1}, {0.995, 100}, {1.0, 100}};
    for (const auto& c : stats) EXPECT_EQ(barPosition(c.peak * 100), c.position) << c.peak;
    EXPECT_EQ(barPosition(100 * 1.0 - 100 * (1.0 - 0.57)), 57);
}

}  // namespace
}  // namespace aurelune
