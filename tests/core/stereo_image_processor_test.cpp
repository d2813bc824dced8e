// The per-bin stereo image transform and its statistics, on hand-made spectra.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel_levels.h"
#include "processors/stereo_image_processor.h"
#include "test_signals.h"

namespace aurelune {
namespace {

// Checks the stereo image transform bin by bin on spectra small enough to reason about, then holds
// the vector kernels to the plain code's bits. A test fills a Spectra, usually keeps a copy, and
// applies parameters, which overwrites the four arrays in place and returns the statistics.
// Expectations then compare the arrays with the copy. Exact comparisons mark results that must not
// be rounded differently; tolerances mark those that pass through magnitudes or angles.
constexpr int kBins = 2048;
// The order is phase, width, angle, monoOrStereo; the braced parameter lists below rely on it.
const StereoImageParameters kNeutral{1.0, 1.0, 0.0, 0.0};

struct Spectra {
    std::vector<double> lRe, lIm, rRe, rIm;
    // The vectors start at zero, so a fresh Spectra is silence and a test need only set the bins
    // it cares about.
    Spectra() : lRe(kBins), lIm(kBins), rRe(kBins), rIm(kBins) {}
    StereoImageStatistics apply(const StereoImageParameters& p) {
        return transformStereoImage(p, lRe.data(), lIm.data(), rRe.data(), rIm.data(), kBins);
    }
};

double magnitude(double re, double im) { return std::sqrt(re * re + im * im); }

Spectra randomSpectra(std::uint32_t seed) {
    testing::SeededNoise noise(seed);
    Spectra s;
    for (int k = 0; k < kBins; ++k) {
        s.lRe[k] = noise.next(1000);
        s.lIm[k] = noise.next(1000);
        s.rRe[k] = noise.next(1000);
        s.rIm[k] = noise.next(1000);
    }
    return s;
}

TEST(StereoImage, NeutralParametersOnlyMeasure) {
    Spectra s = randomSpectra(5);
    const Spectra before = s;
    const auto stats = s.apply(kNeutral);
    EXPECT_EQ(s.lRe, before.lRe);
    EXPECT_EQ(s.lIm, before.lIm);
    EXPECT_EQ(s.rRe, before.rRe);
    EXPECT_EQ(s.rIm, before.rIm);
    EXPECT_GT(stats.inputPhaseCancellation, 0.0);
    // Equality holds for these random bins, but neutral parameters do not promise it: exactly
    // opposite channels give two different figures, as the negated-channel test shows.
    EXPECT_EQ(stats.inputPhaseCancellation, stats.processedPhaseCancellation);
    EXPECT_EQ(stats.inputLevelDifference, stats.processedLevelDifference);
}

// Phase and width count as neutral strictly between 0.991 and 1.009, angle and monoOrStereo
// strictly between -0.01 and 0.01. The bounds must be compared directly: in doubles 1.009 - 1
// comes out just below 0.009, so a test on the distance from 1 would wrongly leave that bound
// neutral.
TEST(StereoImage, DeadZoneBoundsBelongToTheActiveSide) {
    struct Case { StereoImageParameters p; bool changes; };
    const Case cases[] = {
        {{0.991, 1, 0, 0}, true},   {{0.9911, 1, 0, 0}, false}, {{1.0089, 1, 0, 0}, false},
        {{1.009, 1, 0, 0}, true},   {{1, 0.991, 0, 0}, true},   {{1, 1.0089, 0, 0}, false},
        {{1, 1, 0.01, 0}, true},    {{1, 1, -0.01, 0}, true},   {{1, 1, 0.0099, 0}, false},
        {{1, 1, 0, 0.01}, true},    {{1, 1, 0, -0.01}, true},   {{1, 1, 0, -0.0099}, false},
    };
    for (const auto& c : cases) {
        Spectra s = randomSpectra(9);
        const Spectra before = s;
        s.apply(c.p);
        const bool changed = s.lRe != before.lRe || s.lIm != before.lIm || s.rRe != before.rRe ||
                             s.rIm != before.rIm;
        EXPECT_EQ(changed, c.changes) << c.p.phase << " " << c.p.width << " " << c.p.angle << " "
                                      << c.p.monoOrStereo;
    }
}

TEST(StereoImage, IdenticalChannels) {
    Spectra s = randomSpectra(3);
    s.rRe = s.lRe;
    s.rIm = s.lIm;
    const Spectra before = s;
    // Identical channels have no phase or level difference to scale, so even strong settings give
    // the input back, apart from rounding.
    auto stats = s.apply({0.3, 2.5, 0, 0});
    EXPECT_EQ(stats.inputPhaseCancellation, 0.0);
    EXPECT_EQ(stats.processedPhaseCancellation, 0.0);
    EXPECT_EQ(stats.inputLevelDifference, 0.0);
    EXPECT_EQ(stats.processedLevelDifference, 0.0);
    for (int k = 0; k < kBins; ++k) {
        ASSERT_NEAR(s.lRe[k], before.lRe[k], 1e-9);
        ASSERT_NEAR(s.rIm[k], before.rIm[k], 1e-9);
    }

    Spectra mono = before;
    // At 1.0 nothing is left of what the channels share, and here they share everything, so the
    // result is exactly zero. At -1.0 the channels are made alike, which these already are.
    mono.apply({1, 1, 0, 1.0});
    for (int k = 0; k < kBins; ++k) {
        ASSERT_EQ(mono.lRe[k], 0.0);
        ASSERT_EQ(mono.rIm[k], 0.0);
    }
    Spectra wide = before;
    wide.apply({1, 1, 0, -1.0});
    EXPECT_EQ(wide.lRe, before.lRe);
    EXPECT_EQ(wide.rIm, before.rIm);
}

TEST(StereoImage, NegatedRightChannelCancelsCompletely) {
    Spectra s = randomSpectra(4);
    for (int k = 0; k < kBins; ++k) {
        s.rRe[k] = -s.lRe[k];
        s.rIm[k] = -s.lIm[k];
    }
    s.lRe[10] = s.lIm[10] = s.rRe[10] = s.rIm[10] = 0.0;  // one silent bin
    const auto stats = s.apply(kNeutral);
    EXPECT_EQ(stats.inputPhaseCancellation, 0.0);
    // Each opposite bin counts as 1. The silent bin adds nothing but stays in the divisor, hence
    // 2047 of 2048.
    EXPECT_EQ(stats.processedPhaseCancellation, 2047.0 / 2048);
}

TEST(StereoImage, LeftOnlyBinUnderHalfWidth) {
    Spectra s;
    s.lRe[7] = 300.0;
    s.lIm[7] = -400.0;
    const auto stats = s.apply({1, 0.5, 0, 0});
    // One bin has the full difference of 1, averaged over all 2048 bins.
    EXPECT_EQ(stats.inputLevelDifference, 1.0 / 2048);
    // The magnitudes are 500 and 0, with mean 250. Half width halves the distance from the mean:
    // 250 + 0.5 * 250 = 375. The right bin is zero and has no direction to scale, so it stays
    // zero.
    EXPECT_NEAR(magnitude(s.lRe[7], s.lIm[7]), 0.75 * 500.0, 1e-12);
    EXPECT_EQ(s.rRe[7], 0.0);
    EXPECT_EQ(s.rIm[7], 0.0);
}

TEST(StereoImage, SilenceChangesNothing) {
    Spectra s;
    const auto stats = s.apply({0.0, 3.0, 0.5, 0.7});
    EXPECT_EQ(stats.inputPhaseCancellation, 0.0);
    EXPECT_EQ(stats.processedPhaseCancellation, 0.0);
    EXPECT_EQ(stats.inputLevelDifference, 0.0);
    EXPECT_EQ(stats.processedLevelDifference, 0.0);
    // A non-number from a division by a zero magnitude would make the sum fail this comparison.
    for (int k = 0; k < kBins; ++k) ASSERT_EQ(s.lRe[k] + s.lIm[k] + s.rRe[k] + s.rIm[k], 0.0);
}

TEST(StereoImage, AHalfTurnInvertsTheRightChannel) {
    Spectra s = randomSpectra(8);
    const Spectra before = s;
    s.apply({1, 1, 1.0, 0});
    EXPECT_EQ(s.lRe, before.lRe);
    // This rounded pi lies about 1e-11 above the true one. The cosine still rounds to -1.0, but
    // the sine keeps a tiny residue, so the exact checks need both terms, while the last loop
    // allows 1e-6.
    const double c = std::cos(3.1415926536), sn = std::sin(3.1415926536);
    EXPECT_EQ(c, -1.0);
    EXPECT_NE(sn, 0.0);
    for (int k : {0, 1, 1023}) {
        EXPECT_EQ(s.rRe[k], before.rRe[k] * c + before.rIm[k] * sn);
        EXPECT_EQ(s.rIm[k], before.rIm[k] * c - before.rRe[k] * sn);
    }
    // From bin 1024 on the turn goes the other way, as mirrored bins of a real signal's spectrum
    // must to stay conjugates.
    for (int k : {1024, 1025, 2047}) {
        EXPECT_EQ(s.rRe[k], before.rRe[k] * c - before.rIm[k] * sn);
        EXPECT_EQ(s.rIm[k], before.rIm[k] * c + before.rRe[k] * sn);
    }
    for (int k = 0; k < kBins; ++k) ASSERT_NEAR(s.rRe[k], -before.rRe[k], 1e-6);
}

TEST(StereoImage, ZeroWidthEqualisesTheMagnitudes) {
    Spectra s = randomSpectra(12);
    s.apply({1, 0.0, 0, 0});
    for (int k = 0; k < kBins; ++k) {
        ASSERT_NEAR(magnitude(s.lRe[k], s.lIm[k]), magnitude(s.rRe[k], s.rIm[k]), 1e-9) << k;
    }
}

TEST(StereoImage, ZeroPhaseGivesBothChannelsTheMidPhase) {
    Spectra s = randomSpectra(13);
    const Spectra before = s;
    s.apply({0.0, 1, 0, 0});
    for (int k = 0; k < kBins; ++k) {
        const double mr = (before.lRe[k] + before.rRe[k]) / 2, mi = (before.lIm[k] + before.rIm[k]) / 2;
        const double a = magnitude(before.lRe[k], before.lIm[k]), b = magnitude(before.rRe[k], before.rIm[k]);
        // The mean magnitude over the mid's magnitude: 1 for channels in phase, growing without
        // bound as they oppose. For equal magnitudes, 4 is reached at about 151 degrees apart.
        const double rho = (a + b) / magnitude(mr, mi) * 0.5;
        if (rho > 4) continue;  // near opposite phase the reference leans on the left channel
        // Same direction as the mid, each channel keeps its own magnitude.
        ASSERT_NEAR(s.lRe[k] * mi - s.lIm[k] * mr, 0.0, 1e-6 * a * magnitude(mr, mi) + 1e-9) << k;
        // The check above is a cross product, zero when left and mid lie on one line; its
        // tolerance grows with both lengths.
        ASSERT_NEAR(magnitude(s.lRe[k], s.lIm[k]), a, 1e-9) << k;
        ASSERT_NEAR(magnitude(s.rRe[k], s.rIm[k]), b, 1e-9) << k;
    }
}

TEST(StereoImage, VectorBinsAndUnmeasuredBlocksGiveTheBitsOfThePlainCode) {
    const StereoImageParameters cases[] = {
        kNeutral, {0.0, 1, 0, 0}, {0.3, 2.5, 0, 0}, {2.7, 0.2, 0.35, 0.6}, {1.0, 1.0, -1.0, -0.8},
        {0.991, 1.009, 0.01, -0.01}, {10, 10, 1, 1}, {0, 0, -0.5, -1}, {1.5, 1.0, 0.0, 0.3},
    };
    // An infinite bin anywhere (only a hand-edited pre-amplifier gets there)
    // must not lead the vector code onto a shortcut the plain code does not take.
    for (const KernelTable* level : testing::vectorLevels())
    for (const bool withInfinity : {false, true})
    for (const auto& parameters : cases) {
        SCOPED_TRACE(level->name);
        Spectra s = randomSpectra(17);
        // Bin 1001 is 7 * 143, so the loop below visits it too. 143 % 6 is 5, the branch that
        // clears only the left channel, so the infinity survives. Another index could be
        // overwritten.
        if (withInfinity) s.rIm[1001] = std::numeric_limits<double>::infinity();
        // Bins of the shapes that take the other branches: silence, one channel
        // only, exactly opposite, nearly opposite, below the threshold.
        for (int k = 0; k < kBins; k += 7) {
            // The odd step puts special bins at even and odd positions with ordinary ones between
            // them, so bins needing different branches meet within one vector.
            switch ((k / 7) % 6) {
                case 0: s.lRe[k] = s.lIm[k] = s.rRe[k] = s.rIm[k] = 0.0; break;
                case 1: s.rRe[k] = s.rIm[k] = 0.0; break;
                case 2: s.rRe[k] = -s.lRe[k]; s.rIm[k] = -s.lIm[k]; break;
                // For a left bin of (1000, 0) the right becomes (-970, 3): the mid is only about
                // 15 long against a mean magnitude of 985, a ratio near 65.
                case 3: s.rRe[k] = -s.lRe[k] * 0.97; s.rIm[k] = -s.lIm[k] + 3; break;
                case 4: s.lRe[k] = 3e-10; s.lIm[k] = 0; s.rRe[k] = -2e-10; s.rIm[k] = 1e-10; break;
                default: s.lRe[k] = 0.0; s.lIm[k] = 0.0; break;
            }
        }
        // The transform works in place, so each of the four calls needs its own copy of the same
        // input.
        Spectra plain = s, vectors = s, plainUnmeasured = s, vectorsUnmeasured = s;
        const auto a = plain.apply(parameters);
        const auto b = level->stereoImage(parameters, vectors.lRe.data(), vectors.lIm.data(),
                                       vectors.rRe.data(), vectors.rIm.data(), kBins, true);
        // Leaving the statistics out must not touch the sound.
        transformStereoImage(parameters, plainUnmeasured.lRe.data(), plainUnmeasured.lIm.data(),
                             plainUnmeasured.rRe.data(), plainUnmeasured.rIm.data(), kBins, false);
        level->stereoImage(parameters, vectorsUnmeasured.lRe.data(), vectorsUnmeasured.lIm.data(),
                        vectorsUnmeasured.rRe.data(), vectorsUnmeasured.rIm.data(), kBins, false);
        SCOPED_TRACE(::testing::Message() << parameters.phase << " " << parameters.width << " "
                                          << parameters.angle << " " << parameters.monoOrStereo);
        // The same bits; a non-number may differ only in its payload.
        auto same = [](double x, double y) {
            // Comparing bytes also tells -0.0 from 0.0, which == would not; the explicit test is
            // needed because a non-number never equals itself.
            return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof(double)) == 0;
        };
        for (const Spectra* other : {&vectors, &plainUnmeasured, &vectorsUnmeasured}) {
            for (int k = 0; k < kBins; ++k) {
                ASSERT_TRUE(same(plain.lRe[k], other->lRe[k])) << k;
                ASSERT_TRUE(same(plain.lIm[k], other->lIm[k])) << k;
                ASSERT_TRUE(same(plain.rRe[k], other->rRe[k])) << k;
                ASSERT_TRUE(same(plain.rIm[k], other->rIm[k])) << k;
            }
        }
        // Only the two measured calls are compared here. The infinity can turn a statistic into a
        // non-number, so these go through the same helper.
        EXPECT_TRUE(same(a.inputPhaseCancellation, b.inputPhaseCancellation));
        EXPECT_TRUE(same(a.processedPhaseCancellation, b.processedPhaseCancellation));
        EXPECT_TRUE(same(a.inputLevelDifference, b.inputLevelDifference));
        EXPECT_TRUE(same(a.processedLevelDifference, b.processedLevelDifference));
    }
}

}  // namespace
}  // namespace aurelune
