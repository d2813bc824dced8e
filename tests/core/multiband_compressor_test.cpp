// Band tables, default band parameters and the band gain law.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/process_state.h"
#include "processors/band_control_avx2.h"
#include "processors/band_gain.h"
#include "processors/multiband_compressor.h"
#include "settings/processor_settings.h"
#include "spectral/fft.h"
#include "test_signals.h"

namespace aurelune {
namespace {

class MultibandTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLibraryForTesting();
        mb = std::make_unique<MultibandCompressor>();
    }
    std::unique_ptr<MultibandCompressor> mb;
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

TEST_F(MultibandTest, SkippingZeroGroupsKeepsEveryValueOfABandsInverseTransform) {
    testing::SeededNoise noise(41);
    std::vector<double> re(2048), im(2048);
    for (int k = 0; k < 2048; ++k) {
        re[k] = noise.next(30000) * 37.0;
        im[k] = noise.next(30000) * 41.0;
    }
    int skippedSteps = 0;
    for (int band = 1; band <= 8; ++band) {
        std::vector<double> fullRe(2048), fullIm(2048), skipRe(2048, 123.0), skipIm(2048, 456.0);
        // Exchanged arrays, as the synthesis of a band runs them.
        fftWeighted(re.data(), im.data(), mb->bandWeight[band], fullRe.data(), fullIm.data());
        fftWeightedSkippingZeros(re.data(), im.data(), mb->bandWeight[band], mb->bandZeros[band],
                                 skipRe.data(), skipIm.data());
        for (int k = 0; k < 2048; ++k) {
            // Equal as numbers: the same bits, except that a zero may change its sign.
            ASSERT_EQ(fullRe[k], skipRe[k]) << "band " << band << " value " << k;
            ASSERT_EQ(fullIm[k], skipIm[k]) << "band " << band << " value " << k;
        }
        for (bool zero : mb->bandZeros[band].firstPasses) skippedSteps += zero;
    }
    EXPECT_GT(skippedSteps, 0);
    EXPECT_TRUE(mb->bandZeros[1].span16[1] || mb->bandZeros[1].span16[2]) << "band 1 is narrow";
}

TEST_F(MultibandTest, VectorisedBandControlGivesTheBitsOfThePlainLoop) {
    if (!avx2Available()) GTEST_SKIP() << "no AVX2 on this processor";
    testing::SeededNoise noise(31);
    // Loud enough that every band limits now and then, in both channels.
    for (int b = 1; b <= 8; ++b) {
        for (int j = 0; j < MultibandCompressor::kFrames; ++j) {
            mb->bandLeftOut[b][j] = noise.next(9000) * (j % 97 == 0 ? 1.0 : 0.3);
            mb->bandRightOut[b][j] = noise.next(9000) * (j % 89 == 0 ? 1.0 : 0.3);
        }
        mb->bandGain[b] = {0.5 + 0.05 * b, 0.9 - 0.03 * b};
    }
    auto plain = std::make_unique<MultibandCompressor>();  // (writes the default band parameters)
    liveSettings.bandDecaySpeed[3] = 1.0;
    liveSettings.bandAttackSpeed[6] = 0.999999;
    std::memcpy(plain->bandLeftOut, mb->bandLeftOut, sizeof mb->bandLeftOut);
    std::memcpy(plain->bandRightOut, mb->bandRightOut, sizeof mb->bandRightOut);
    std::memcpy(plain->bandGain, mb->bandGain, sizeof mb->bandGain);
    for (int round = 0; round < 3; ++round) {
        mb->controlBands();
        plain->controlBandsPlain();
        for (int j = 0; j < MultibandCompressor::kFrames; ++j) {
            ASSERT_EQ(0, std::memcmp(&mb->sumLeft[j], &plain->sumLeft[j], sizeof(double))) << j;
            ASSERT_EQ(0, std::memcmp(&mb->sumRight[j], &plain->sumRight[j], sizeof(double))) << j;
        }
        for (int b = 1; b <= 8; ++b) {
            EXPECT_EQ(mb->bandGain[b].left, plain->bandGain[b].left) << b;
            EXPECT_EQ(mb->bandGain[b].right, plain->bandGain[b].right) << b;
        }
    }
    EXPECT_LT(mb->bandGain[1].left, 0.6);
}

}  // namespace
}  // namespace aurelune
