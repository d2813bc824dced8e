// Settings far beyond the window's ranges overflow the arithmetic (an
// amplifier of 1e300 turns the transforms' sums into infinities): the chain
// still gives finite results, keeps no non-finite running state, and sounds
// again as soon as sane settings are back. The block path and the
// value-by-value reference stay the same to the bit through all of it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/chain.h"
#include "test_signals.h"

namespace aurelune {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectFiniteRunningState(const Chain& chain, const char* name) {
    const MeterValues m = chain.meters();
    EXPECT_TRUE(std::isfinite(m.singleGain)) << name;
    EXPECT_TRUE(std::isfinite(chain.meterRefreshAccumulator())) << name;
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(std::isfinite(m.inputPeak[c]) && std::isfinite(m.outputPeak[c])) << name;
    }
    for (int b = 1; b < kBandSlots; ++b) {
        EXPECT_TRUE(std::isfinite(m.bandGain[b].left) && std::isfinite(m.bandGain[b].right))
            << name << ", band " << b;
    }
    EXPECT_TRUE(std::isfinite(m.stereo.inputPhaseCancellation) &&
                std::isfinite(m.stereo.processedPhaseCancellation) &&
                std::isfinite(m.stereo.inputLevelDifference) &&
                std::isfinite(m.stereo.processedLevelDifference))
        << name;
}

// Mean square of the chain's results for `blocks` blocks of 576 frames.
double play(Chain& chain, const std::vector<std::int16_t>& music, int& at, int blocks,
            bool& allFinite) {
    constexpr int kFrames = 576;
    double in[2 * kFrames];
    double out[2 * kFrames];
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 2 * kFrames; ++i) in[i] = music[(at + i) % music.size()];
        at += 2 * kFrames;
        chain.process(in, out, kFrames, 2);
        for (double y : out) {
            allFinite = allFinite && std::isfinite(y);
            sum += y * y;
        }
    }
    return sum / (2.0 * kFrames * blocks);
}

struct Overflow {
    const char* name;
    void (*setUp)(ProcessorSettings&);
};

const Overflow kOverflows[] = {
    {"pre-amplifier 1e300", [](ProcessorSettings& s) { s.preAmplifier = 1e300; }},
    {"post-amplifier 1e308", [](ProcessorSettings& s) { s.postAmplifier = 1e308; }},
    {"image width 1e300", [](ProcessorSettings& s) { s.imageWidthAmplifier = 1e300; }},
    {"singleband resting gain 1e308, attack 1",
     [](ProcessorSettings& s) {
         s.singleMaximumVolume = 1e308;
         s.singleAttackSpeed = 1.0;
     }},
    {"cpu usage 1e308", [](ProcessorSettings& s) { s.cpuUsage = 1e308; }},
    {"pre-amplifier 1e300, mono or stereo only, difference outputs",
     [](ProcessorSettings& s) {
         s.preAmplifier = 1e300;
         s.monoOrStereoOnly = 1.0;
         s.stereoDifference = 1;
         s.multiDifference = 1;
     }},
};

TEST(ChainRecovery, OverflowingSettingsGiveFiniteResultsAndSaneOnesSoundAgain) {
    const std::vector<std::int16_t> music = testing::musicLikeStereo(44100, 5, 12000);
    double saneLevel = 0.0;
    {
        Chain sane;
        int at = 0;
        bool finite = true;
        play(sane, music, at, 40, finite);
        saneLevel = play(sane, music, at, 10, finite);
    }
    for (const Overflow& o : kOverflows) {
        Chain chain;
        o.setUp(chain.settings());
        int at = 0;
        bool finite = true;
        play(chain, music, at, 40, finite);
        EXPECT_TRUE(finite) << o.name;
        expectFiniteRunningState(chain, o.name);

        copySettings(ProcessorSettings{}, chain.settings());
        // The chain's delay (4096 frames) holds what went in before; then
        // gains pulled down by the overflow recover at their attack speeds.
        play(chain, music, at, 30, finite);
        const double level = play(chain, music, at, 10, finite);
        EXPECT_TRUE(finite) << o.name;
        EXPECT_GT(level, 1e-3 * saneLevel) << o.name;
        expectFiniteRunningState(chain, o.name);
    }
}

TEST(ChainRecovery, ANonFiniteGainReturnsToItsStartValue) {
    Chain chain;
    chain.singleband().gain = kNaN;
    chain.multiband().bandGain[3].left = -std::numeric_limits<double>::infinity();
    chain.multiband().bandGain[6].right = kNaN;
    std::vector<std::int16_t> block = testing::musicLikeStereo(576, 9);
    chain.process(block.data(), 576, 2);
    expectFiniteRunningState(chain, "planted");
    // Nothing processed a block of the multiband stage yet: its gains are
    // exactly their start value again.
    EXPECT_EQ(1.0, chain.meters().bandGain[3].left);
    EXPECT_EQ(1.0, chain.meters().bandGain[6].right);
}

TEST(ChainRecovery, BlockPathAndValueByValueAgreeThroughAnOverflow) {
    const std::vector<std::int16_t> music = testing::musicLikeStereo(30000, 3, 12000);
    for (const Overflow& o : kOverflows) {
        Chain blocks;
        Chain values;
        o.setUp(blocks.settings());
        o.setUp(values.settings());
        std::vector<std::int16_t> a = music;
        std::vector<std::int16_t> b = music;
        for (int start = 0; start < 15000; start += 1000) {
            if (start == 9000) {
                copySettings(ProcessorSettings{}, blocks.settings());
                copySettings(ProcessorSettings{}, values.settings());
            }
            blocks.process(a.data() + 2 * start, 1000, 2);
            values.processValueByValue(b.data() + 2 * start, 1000, 2);
        }
        EXPECT_EQ(a, b) << o.name;
    }
}

}  // namespace
}  // namespace aurelune
