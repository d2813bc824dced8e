// Band tables, default band parameters and the band gain law.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kernel_levels.h"
#include "processors/band_gain.h"
#include "processors/multiband_compressor.h"
#include "settings/processor_settings.h"
#include "spectral/fft.h"
#include "test_signals.h"

namespace aurelune {
namespace {

class MultibandTest : public ::testing::Test {
protected:
    void SetUp() override { mb = std::make_unique<MultibandCompressor>(); }
    std::unique_ptr<MultibandCompressor> mb;
    ProcessorSettings liveSettings;  // a fresh record: the defaults
};

TEST_F(MultibandTest, DefaultBandParametersToTheLastBit) {
    // (9 * (b + 1)) * 1.5e-05 * 0.1111111111111111, then the band's shaping factor.
    const double attack[9] = {1.4999999999999999e-05, 2.0e-05, 3.6e-05, 5.333333333333333e-05,
                              7.5e-05, 9.0e-05, 6.0e-05, 4.8e-05, 2.7e-05};
    const double volume[9] = {0, 7980, 5460, 4200, 3570, 3150, 3150, 4200, 1050};
    for (int b = 0; b < 9; ++b) {
        double expected = (9.0 * (b + 1)) * 1.5e-05 * 0.1111111111111111;
        const double shape[9] = {1, 0.6666666666666666, 0.8, 0.8888888888888888, 1, 1,
                                 0.5714285714285714, 0.4, 0.2};
        if (shape[b] != 1) expected = expected * shape[b];
        EXPECT_EQ(liveSettings.bandAttackSpeed[b].get(), expected) << b;
        EXPECT_NEAR(liveSettings.bandAttackSpeed[b].get(), attack[b], 1e-19) << b;
        EXPECT_EQ(liveSettings.bandMaximumVolume[b].get(), volume[b]) << b;
        EXPECT_EQ(liveSettings.bandDecaySpeed[b].get(), 25.0) << b;
        EXPECT_EQ(mb->parameters.attackSpeed[b], expected) << b;
        EXPECT_EQ(mb->parameters.maximumVolume[b], volume[b]) << b;
        EXPECT_EQ(mb->parameters.decaySpeed[b], 25.0) << b;
        EXPECT_EQ(mb->bandGain[b].left, 1.0);
        EXPECT_EQ(mb->bandGain[b].right, 1.0);
        EXPECT_EQ(mb->bandTargetGain[b], 1.0);
    }
    EXPECT_EQ(liveSettings.bandAttackSpeed[0].get(), 1.4999999999999999e-05);
}

TEST_F(MultibandTest, BandIndexRanges) {
    struct Range { int index, first, last; };
    const Range ranges[] = {{2, 0, 10}, {3, 11, 21}, {4, 22, 47}, {5, 48, 101},
                            {6, 102, 219}, {7, 220, 474}, {8, 475, 1023}};
    for (const auto& r : ranges) {
        for (int k = r.first; k <= r.last; ++k) ASSERT_EQ(mb->bandIndex[k], r.index) << k;
    }
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(mb->bandPosition[k], 2.0);
    EXPECT_NEAR(mb->bandPosition[1023] - 8, 0.9987, 1e-4);
}

// Feeds a steady stereo signal through processed blocks and returns the
// output after the pipeline-facing delay.
std::vector<double> feed(MultibandCompressor& mb, const std::vector<double>& in, bool difference) {
    std::vector<double> out;
    out.reserve(in.size());
    for (double x : in) {
        mb.pushSample(x, true);
        out.push_back(mb.pullSample(difference));
    }
    return out;
}

TEST_F(MultibandTest, BandsSumBackToTheDelayedInputAtUnityGain) {
    // Quiet enough that no band reaches its limit.
    std::vector<double> in(4 * 3584);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 200.0 * std::sin(0.01 * i) + 30.0 * std::cos(0.37 * i);
    const auto out = feed(*mb, in, false);
    // Frames of the cross-fade region come back scaled by 255/256 (up to frame
    // 229 of each output block); frames from 256 on come back exactly.
    for (int block = 1; block < 3; ++block) {
        for (int j = 0; j < 1792; ++j) {
            const size_t pull = 3584 + block * 3584 + 2 * j;
            const size_t input = pull - 4096;
            const double g = j <= 229 ? 255.0 / 256 : (j == 230 ? 0.9984375 : 1.0);
            ASSERT_NEAR(out[pull], in[input] * g, 1e-6) << "block " << block << " frame " << j;
        }
    }
    for (int b = 1; b <= 8; ++b) EXPECT_EQ(mb->bandGain[b].left, 1.0);
}

TEST_F(MultibandTest, DifferenceOutputIsTheCrossFadeLoss) {
    std::vector<double> in(4 * 3584);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 100.0 * std::sin(0.003 * i);
    const auto out = feed(*mb, in, true);
    for (int block = 1; block < 3; ++block) {
        for (int j = 0; j < 1792; ++j) {
            const size_t pull = 3584 + block * 3584 + 2 * j;
            const double x = in[pull - 4096];
            const double expected = j <= 229 ? -x / 256 : (j == 230 ? -0.0015625 * x : 0.0);
            ASSERT_NEAR(out[pull], expected, 1e-6) << j;
        }
    }
}

TEST(BandGain, LimitingStepOfBandFiveAtTheDefaults) {
    const BandParameters band5{3150, 9.0e-05, 25.0, 1.0};
    double gl = 1.0, gr = 1.0;
    EXPECT_EQ(bandGainStepLeft(6300.0, gl, band5), 6300.0) << "the output uses the old gain";
    EXPECT_EQ(bandGainStepRight(6300.0, gr, band5), 6300.0);
    // 25.5/26 = 0.98076923..., then recovery.
    EXPECT_NEAR(gl, 0.98077096, 1e-8);
    EXPECT_EQ(gl, 1.0 * 9.0e-05 + (1 - 9.0e-05) * (25.5 / 26));
    // (3149/6300 + 24)/25 = 0.97999365..., then recovery.
    EXPECT_NEAR(gr, 0.97999545, 1e-8);
    EXPECT_EQ(gr, 1.0 * 9.0e-05 + (1 - 9.0e-05) * ((3149.0 / 6300 + 24) / 25));
}

TEST(BandGain, AValueExactlyAtTheLimitOnlyRecovers) {
    const BandParameters band{3150, 9.0e-05, 25.0, 1.0};
    for (double x : {3150.0, -3150.0}) {
        double gl = 1.0, gr = 1.0;
        bandGainStepLeft(x, gl, band);
        bandGainStepRight(x, gr, band);
        EXPECT_EQ(gl, 1.0);
        EXPECT_EQ(gr, 1.0);
    }
    double g = 1.0;
    bandGainStepLeft(3150.5, g, band);
    EXPECT_LT(g, 1.0);
}

TEST_F(MultibandTest, LimitingInOneBandLeavesTheOthersAlone) {
    // A loud tone at bin 3, wholly in band 1, and nothing else.
    std::vector<double> in(6 * 3584);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 20000.0 * std::sin(2 * M_PI * 3.0 / 2048 * (i / 2));
    feed(*mb, in, false);
    EXPECT_LT(mb->bandGain[1].left, 0.9);
    for (int b = 4; b <= 8; ++b) {
        EXPECT_EQ(mb->bandGain[b].left, 1.0) << b;
        EXPECT_EQ(mb->bandGain[b].right, 1.0) << b;
    }
}

TEST_F(MultibandTest, GainsResumeAfterABypassPeriod) {
    std::vector<double> loud(3 * 3584);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = 20000.0 * std::sin(2 * M_PI * 3.0 / 2048 * (i / 2));
    feed(*mb, loud, false);
    const ChannelGains before = mb->bandGain[1];
    for (int t = 0; t < 2 * 3584; ++t) {
        mb->pushSample(12345.0, false);
        mb->pullSample(false);
    }
    EXPECT_EQ(mb->bandGain[1].left, before.left);
    EXPECT_EQ(mb->bandGain[1].right, before.right);
}

TEST_F(MultibandTest, SkippingZeroGroupsKeepsEveryValueOfABandsSynthesis) {
    testing::SeededNoise noise(41);
    std::vector<double> re(2048), im(2048);
    for (int k = 0; k < 2048; ++k) {
        re[k] = noise.next(30000) * 37.0;
        im[k] = noise.next(30000) * 41.0;
    }
    // Any cross-fade weights do for the comparison.
    std::vector<double> fadeIn(256), fadeOut(256);
    for (int j = 0; j < 256; ++j) {
        fadeIn[j] = std::min(10.0 * j / 256, 1.0);
        fadeOut[j] = std::min(10.0 - 10.0 * j / 256, 1.0);
    }
    int skippedSteps = 0;
    for (int band = 1; band <= 8; ++band) {
        std::vector<double> fullOut(1792), skipOut(1792), fullTail(256), skipTail(256);
        for (int j = 0; j < 256; ++j) fullTail[j] = skipTail[j] = noise.next(30000);
        std::vector<double> workA(2048), workB(2048);
        // Exchanged arrays, as the synthesis of a band runs them.
        fftToTime(re.data(), im.data(), mb->bandWeight[band], nullptr, workA.data(), workB.data(),
                  TimeOutput{fadeIn.data(), fadeOut.data(), 256, 1.0 / 2048, fullTail.data(), fullOut.data()});
        fftToTime(re.data(), im.data(), mb->bandWeight[band], &mb->bandZeros[band], workA.data(),
                  workB.data(),
                  TimeOutput{fadeIn.data(), fadeOut.data(), 256, 1.0 / 2048, skipTail.data(), skipOut.data()});
        // Equal as numbers: the same bits, except that a zero may change its sign.
        for (int j = 0; j < 1792; ++j) ASSERT_EQ(fullOut[j], skipOut[j]) << "band " << band << " frame " << j;
        for (int j = 0; j < 256; ++j) ASSERT_EQ(fullTail[j], skipTail[j]) << "band " << band << " tail " << j;
        for (bool zero : mb->bandZeros[band].firstPasses) skippedSteps += zero;
    }
    EXPECT_GT(skippedSteps, 0);
    EXPECT_TRUE(mb->bandZeros[1].span16[1] || mb->bandZeros[1].span16[2]) << "band 1 is narrow";
}

// Band signals for the comparison of the vectorised gain control with the
// plain loop. Levels are relative to each band's limit, so that the loud
// lanes go beyond it now and then and the others never do.
struct BandControlCase {
    const char* name;
    std::uint32_t seed;
    double quiet;       // usual level, times the band's limit (at least 100)
    double peak;        // level at the peak frames
    int peakEvery;      // a peak frame every so many frames, at a phase that drifts by band
    int loudBand;       // the one band with peaks; 0: every band
    int loudChannel;    // 0 left, 1 right, 2 both
    void (*setUp)(MultibandParameters&);  // parameter changes, or nullptr
    void (*fill)(MultibandCompressor&, const BandControlCase&, int round);  // nullptr: seeded noise
};

void fillNoise(MultibandCompressor& mb, const BandControlCase& c, int round) {
    testing::SeededNoise noise(c.seed + 1000u * static_cast<std::uint32_t>(round));
    for (int b = 1; b <= 8; ++b) {
        const double level = std::fmax(mb.parameters.maximumVolume[b], 100.0);
        for (int channel = 0; channel < 2; ++channel) {
            const bool loud = (c.loudBand == 0 || c.loudBand == b) && (c.loudChannel == 2 || c.loudChannel == channel);
            double* out = channel == 0 ? mb.bandLeftOut[b] : mb.bandRightOut[b];
            for (int j = 0; j < MultibandCompressor::kFrames; ++j) {
                const bool peakFrame = loud && (j + 3 * b + channel) % c.peakEvery == 0;
                out[j] = level * (peakFrame ? c.peak : c.quiet) * (noise.next(1000) / 1000.0);
            }
        }
    }
}

// Gains held at exactly 1.0 (no recovery), and values exactly at the limits,
// just beyond them and just inside, in both signs and both channels.
void fillAtTheLimits(MultibandCompressor& mb, const BandControlCase&, int round) {
    for (int b = 1; b <= 8; ++b) {
        const double t = mb.parameters.maximumVolume[b];
        const double values[] = {t, -t, std::nextafter(t, 0.0), -std::nextafter(t, 0.0), 0.5 * t};
        for (int j = 0; j < MultibandCompressor::kFrames; ++j) {
            mb.bandLeftOut[b][j] = values[(j + b + round) % 5];
            mb.bandRightOut[b][j] = values[(j + 2 * b + round) % 5];
        }
        // One frame beyond the limit per round and band, alternately left and right.
        double* beyond = (b + round) % 2 == 0 ? mb.bandLeftOut[b] : mb.bandRightOut[b];
        beyond[100 * b + round] = std::nextafter(t, 2 * t);
        // A frame of negative zeros in every band: its sum is +0, as each
        // frame's sum starts from 0.
        mb.bandLeftOut[b][7 + round] = -0.0;
        mb.bandRightOut[b][7 + round] = -0.0;
    }
}

// Infinite values in a few bands: limiting toward a zero gain, and sums of
// +inf and -inf in the same frame.
void fillInfinite(MultibandCompressor& mb, const BandControlCase& c, int round) {
    fillNoise(mb, c, round);
    const double inf = std::numeric_limits<double>::infinity();
    mb.bandLeftOut[2][40 + round] = inf;
    mb.bandLeftOut[5][40 + round] = -inf;
    mb.bandRightOut[7][41 + round] = inf;
    mb.bandRightOut[1][1000] = -inf;
}

TEST_F(MultibandTest, VectorisedBandControlGivesTheBitsOfThePlainLoop) {
    const BandControlCase cases[] = {
        {"every band loud now and then, decay 1 in band 3, attack near 1 in band 6", 31, 0.3, 1.6, 97, 0, 2,
         [](MultibandParameters& p) {
             p.decaySpeed[3] = 1.0;
             p.attackSpeed[6] = 0.999999;
         },
         nullptr},
        {"no band reaches its limit", 32, 0.9, 0.9, 1, 0, 2, nullptr, nullptr},
        {"only band 3 left goes beyond", 33, 0.5, 2.5, 37, 3, 0, nullptr, nullptr},
        {"only band 8 right goes beyond", 34, 0.5, 2.5, 41, 8, 1, nullptr, nullptr},
        {"only band 5 goes beyond, both channels, every other frame", 35, 0.5, 2.0, 2, 5, 2, nullptr, nullptr},
        {"every lane beyond at most frames", 36, 3.0, 3.0, 1, 0, 2, nullptr, nullptr},
        {"limit 0 in band 2, decay 100 and attack 0 in band 7", 37, 0.4, 1.5, 53, 0, 2,
         [](MultibandParameters& p) {
             p.maximumVolume[2] = 0.0;
             p.decaySpeed[7] = 100.0;
             p.attackSpeed[7] = 0.0;
         },
         nullptr},
        {"values exactly at the limits", 38, 0, 0, 1, 0, 2,
         [](MultibandParameters& p) {
             for (int b = 1; b <= 8; ++b) p.attackSpeed[b] = 0.0;
         },
         fillAtTheLimits},
        {"infinite values", 39, 0.5, 1.5, 61, 0, 2, nullptr, fillInfinite},
    };
    for (const KernelTable* level : testing::vectorLevels())
    for (const BandControlCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << level->name << ": " << c.name);
        auto vectorised = std::make_unique<MultibandCompressor>();
        auto plain = std::make_unique<MultibandCompressor>();  // (both at the default band parameters)
        if (c.setUp) c.setUp(vectorised->parameters);
        plain->parameters = vectorised->parameters;
        for (int b = 1; b <= 8; ++b) {
            vectorised->bandGain[b] = c.fill == fillAtTheLimits ? ChannelGains{1.0, 1.0}
                                                                : ChannelGains{0.5 + 0.05 * b, 0.9 - 0.03 * b};
        }
        std::memcpy(plain->bandGain, vectorised->bandGain, sizeof vectorised->bandGain);
        // Where the case has quiet lanes, those only ever recover.
        const bool someLanesQuiet = c.fill == nullptr && c.quiet <= 1 && (c.loudBand != 0 || c.peak <= 1);
        ChannelGains recoveredOnly[MultibandCompressor::kBandSlots];
        std::memcpy(recoveredOnly, plain->bandGain, sizeof recoveredOnly);
        // Three blocks in a row: the gains carry from one block to the next.
        for (int round = 0; round < 3; ++round) {
            (c.fill ? c.fill : fillNoise)(*vectorised, c, round);
            std::memcpy(plain->bandLeftOut, vectorised->bandLeftOut, sizeof vectorised->bandLeftOut);
            std::memcpy(plain->bandRightOut, vectorised->bandRightOut, sizeof vectorised->bandRightOut);
            level->controlBands(*vectorised);
            controlBandsPlain(*plain);
            for (int j = 0; j < MultibandCompressor::kFrames; ++j) {
                ASSERT_EQ(0, std::memcmp(&vectorised->sumLeft[j], &plain->sumLeft[j], sizeof(double)))
                    << "round " << round << " frame " << j << ": " << vectorised->sumLeft[j] << " vs "
                    << plain->sumLeft[j];
                ASSERT_EQ(0, std::memcmp(&vectorised->sumRight[j], &plain->sumRight[j], sizeof(double)))
                    << "round " << round << " frame " << j << ": " << vectorised->sumRight[j] << " vs "
                    << plain->sumRight[j];
            }
            for (int b = 1; b <= 8; ++b) {
                ASSERT_EQ(0, std::memcmp(&vectorised->bandGain[b], &plain->bandGain[b], sizeof(ChannelGains)))
                    << "round " << round << " band " << b << ": " << vectorised->bandGain[b].left << ", "
                    << vectorised->bandGain[b].right << " vs " << plain->bandGain[b].left << ", "
                    << plain->bandGain[b].right;
            }
            if (!someLanesQuiet) continue;
            for (int b = 1; b <= 8; ++b) {
                const double a = plain->parameters.attackSpeed[b];
                for (int j = 0; j < MultibandCompressor::kFrames; ++j) {
                    recoveredOnly[b].left = 1.0 * a + (1 - a) * recoveredOnly[b].left;
                    recoveredOnly[b].right = 1.0 * a + (1 - a) * recoveredOnly[b].right;
                }
                const bool loudBand = c.peak > 1 && (c.loudBand == 0 || c.loudBand == b);
                const bool loudLeft = loudBand && c.loudChannel != 1;
                const bool loudRight = loudBand && c.loudChannel != 0;
                EXPECT_EQ(plain->bandGain[b].left == recoveredOnly[b].left, !loudLeft) << "round " << round << " band " << b;
                EXPECT_EQ(plain->bandGain[b].right == recoveredOnly[b].right, !loudRight) << "round " << round << " band " << b;
            }
        }
    }
}

}  // namespace
}  // namespace aurelune
