// The chain as other hosts use it: the double path and the store against the
// 16-bit path, the latency it reports against the delay it has, and chains
// that run side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/chain.h"
#include "test_signals.h"

namespace aurelune {
namespace {

// Each test feeds seeded music-like noise or one impulse through new chains and expects exact
// equality, not closeness. A chain carries delay lines and gains from block to block, so every run
// starts from a new chain, gets its settings before the first block and takes its blocks in order.
// The 16-bit path serves as the reference for the value path, and runs made one after the other
// serve as the reference for the threaded ones. The settings here move several stages off neutral
// at once, so that a difference in one of them can reach the output.
void everyStageAtWork(ProcessorSettings& s) {
    s.preAmplifier = 1.7;
    s.postAmplifier = 1.3;
    s.imagePhaseAmplifier = 0.4;
    s.imageWidthAmplifier = 1.6;
    s.extraPhaseShift = 0.2;
    s.monoOrStereoOnly = -0.3;
    s.singleMaximumValue = 12000;
    s.bandMaximumVolume[2] = 1500.0;
}

// Runs `input` (frames of `channels`) through a fresh chain in blocks of
// `blockFrames`, 16-bit in place.
std::vector<std::int16_t> sixteenBitPath(const std::vector<std::int16_t>& input, int channels,
                                         int blockFrames, void (*setUp)(ProcessorSettings&)) {
    Chain chain;
    setUp(chain.settings());
    // Processing overwrites its buffer, so it works on a copy and the caller can still compare
    // against the untouched input.
    std::vector<std::int16_t> out = input;
    const int frames = static_cast<int>(input.size()) / channels;
    for (int start = 0; start < frames; start += blockFrames) {
        // The last block may be shorter: 12000 frames in blocks of 576 make 20 full blocks and a
        // last one of 480.
        const int n = std::min(blockFrames, frames - start);
        chain.process(out.data() + static_cast<std::size_t>(start) * channels, n, channels);
    }
    return out;
}

TEST(Chain, ValuePathAndStoreGiveTheBitsOfTheSixteenBitPath) {
    struct Case {
        const char* name;
        int channels;
        int blockFrames;
        bool floatInput;
        bool inPlace;
        void (*setUp)(ProcessorSettings&);
    };
    // The block sizes cover an odd length (577), one far shorter than the stages' delays (3) and
    // one that divides the 12000 frames evenly (1000).
    const Case cases[] = {
        {"defaults, stereo, 576, double", 2, 576, false, false, [](ProcessorSettings&) {}},
        {"every stage, stereo, 1000, float", 2, 1000, true, false, everyStageAtWork},
        {"every stage, mono, 577, double in place", 1, 577, false, true, everyStageAtWork},
        {"every stage, stereo, 3, float", 2, 3, true, false, everyStageAtWork},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t> stereo = testing::musicLikeStereo(12000, 9, 14000);
        // For one channel this takes the first 12000 interleaved values and reads them as mono, so
        // every case has 12000 frames.
        const std::vector<std::int16_t> input(stereo.begin(), stereo.begin() + 12000 * c.channels);
        const std::vector<std::int16_t> expected = sixteenBitPath(input, c.channels, c.blockFrames, c.setUp);

        Chain chain;
        c.setUp(chain.settings());
        // The fill pattern makes a value that the store skips show up as a mismatch instead of
        // passing as a plausible zero.
        std::vector<std::int16_t> got(input.size(), 0x5A5A);
        const int frames = 12000;
        for (int start = 0; start < frames; start += c.blockFrames) {
            const int n = std::min(c.blockFrames, frames - start);
            const std::size_t at = static_cast<std::size_t>(start) * c.channels;
            const std::size_t count = static_cast<std::size_t>(n) * c.channels;
            // NaN marks results the chain fails to write. The in-place case replaces it with the
            // input, because there one buffer is both source and destination.
            std::vector<double> results(count, std::nan(""));
            if (c.floatInput) {
                // A float holds every 16-bit integer exactly, so this conversion cannot cause a
                // difference by itself.
                const std::vector<float> values(input.begin() + at, input.begin() + at + count);
                chain.process(values.data(), results.data(), n, c.channels);
            } else if (c.inPlace) {
                for (std::size_t i = 0; i < count; ++i) results[i] = input[at + i];
                chain.process(results.data(), results.data(), n, c.channels);
            } else {
                const std::vector<double> values(input.begin() + at, input.begin() + at + count);
                chain.process(values.data(), results.data(), n, c.channels);
            }
            // The count is in values, not frames: a full stereo block of 576 frames stores 1152.
            chain.store(results.data(), got.data() + at, static_cast<std::int64_t>(count));
        }
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "value " << i;
        EXPECT_NE(got, input) << "the case should change the signal";
    }
}

TEST(Chain, ReportedLatencyIsTheDelayOfTheSignal) {
    // An impulse through the stages with neutral parameters comes out, at its
    // loudest, exactly the reported number of values later.
    struct Case {
        int stereoEnabled, stereoDelay, multiEnabled, multiDelay;
        std::int32_t latency;
    };
    // The latencies add up per stage: the stereo stage gives 4096 when enabled and 2048 when only
    // its delay is on, and the multiband stage gives 4096 either way. So {0, 1, 0, 1} is 2048 +
    // 4096 = 6144. The unit is interleaved values, so 8192 means 4096 frames.
    const Case cases[] = {
        {1, 1, 1, 1, 8192}, {1, 0, 0, 0, 4096}, {0, 1, 0, 0, 2048}, {0, 0, 1, 0, 4096},
        {0, 0, 0, 1, 4096}, {0, 1, 0, 1, 6144}, {1, 0, 0, 1, 8192}, {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stereoEnabled << c.stereoDelay << c.multiEnabled
                                          << c.multiDelay);
        Chain chain;
        ProcessorSettings& s = chain.settings();
        s.stereoEnabled = static_cast<std::uint8_t>(c.stereoEnabled);
        s.stereoDelayEnabled = static_cast<std::uint8_t>(c.stereoDelay);
        s.multiEnabled = static_cast<std::uint8_t>(c.multiEnabled);
        s.multiDelayEnabled = static_cast<std::uint8_t>(c.multiDelay);
        // With the singleband stage off in every case, the expected numbers depend on the other
        // two stages alone.
        s.singleEnabled = 0;
        s.imagePhaseAmplifier = 1.0;  // no phase pull: the stage passes an impulse whole
        // The chain's own report and the one computed from bare settings must agree.
        EXPECT_EQ(chain.latency(), c.latency);
        EXPECT_EQ(chainLatency(s), c.latency);

        // The buffer must outlast the longest delay: the impulse at value 2468 comes out at 2468 +
        // 8192 = 10660 at the latest, inside the 12000 values.
        constexpr int kFrames = 6000;
        constexpr int kAt = 2 * 1234;  // left, frame 1234
        std::vector<double> values(2 * kFrames, 0.0);
        values[kAt] = 3000.0;
        chain.process(values.data(), values.data(), kFrames, 2);
        int loudest = 0;
        for (int i = 1; i < 2 * kFrames; ++i) {
            // The strict comparison keeps the first of equal peaks. Silence leaves the index at 0,
            // which gives -2468 below and fails even the case with no latency.
            if (std::fabs(values[i]) > std::fabs(values[loudest])) loudest = i;
        }
        EXPECT_EQ(loudest - kAt, c.latency);
    }
}

// What a chain alone makes of the programme, and what it shows afterwards.
struct ChainRun {
    std::vector<std::int16_t> out;
    double singleGain;
    double outputPeak[2];
};

// The programme is taken by value because it is processed in place; callers can pass the same
// signal again, and two threads never share a buffer.
ChainRun runAlone(Chain& chain, std::vector<std::int16_t> programme, int blockFrames) {
    const int frames = static_cast<int>(programme.size() / 2);
    for (int start = 0; start < frames; start += blockFrames) {
        chain.process(programme.data() + 2 * start, std::min(blockFrames, frames - start), 2);
    }
    // The meters are read after the last block, so they show the state the whole run has led to.
    const MeterValues m = chain.meters();
    return {std::move(programme), m.singleGain, {m.outputPeak[0], m.outputPeak[1]}};
}

TEST(Chain, ChainsOnTwoThreadsGiveWhatEachGivesAlone) {
    // Different settings, different block sizes, different input; each chain
    // must come out exactly as it does when nothing else runs.
    const std::vector<std::int16_t> first = testing::musicLikeStereo(30000, 3, 15000);
    const std::vector<std::int16_t> second = testing::musicLikeStereo(30000, 4, 6000);
    auto setUpSecond = [](ProcessorSettings& s) {
        everyStageAtWork(s);
        s.multiDifference = 1;
    };

    ChainRun aloneFirst, aloneSecond;
    {
        Chain a;
        aloneFirst = runAlone(a, first, 576);
        Chain b;
        setUpSecond(b.settings());
        aloneSecond = runAlone(b, second, 1000);
    }

    // New chains are needed here, since those of the reference runs would start with filled delays
    // and moved gains.
    auto a = std::make_unique<Chain>();
    auto b = std::make_unique<Chain>();
    setUpSecond(b->settings());
    ChainRun togetherFirst, togetherSecond;
    // Each thread touches only its own chain and result. The results may be read only after both
    // joins.
    std::thread one([&] { togetherFirst = runAlone(*a, first, 576); });
    std::thread two([&] { togetherSecond = runAlone(*b, second, 1000); });
    one.join();
    two.join();

    EXPECT_TRUE(togetherFirst.out == aloneFirst.out);
    EXPECT_TRUE(togetherSecond.out == aloneSecond.out);
    // The gain and peaks are compared exactly as well, which catches a disturbed running state
    // that has not yet changed the output.
    EXPECT_EQ(togetherFirst.singleGain, aloneFirst.singleGain);
    EXPECT_EQ(togetherSecond.singleGain, aloneSecond.singleGain);
    EXPECT_EQ(togetherFirst.outputPeak[1], aloneFirst.outputPeak[1]);
    EXPECT_EQ(togetherSecond.outputPeak[0], aloneSecond.outputPeak[0]);
    // If both runs gave the same output, a mix-up between the chains would go unnoticed.
    EXPECT_NE(aloneFirst.out, aloneSecond.out);
}

}  // namespace
}  // namespace aurelune
