// The transform's convention (sign, scaling, bin order), its inverse, and
// every path against the plain recurrence.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "spectral/fft.h"
#include "test_signals.h"

namespace aurelune {
namespace {

// Seeded noise goes through the transforms, which work in place on separate real and imaginary
// arrays, so each test keeps a copy of whatever it compares later. A direct sum fixes sign, scale
// and bin order within a tolerance, and round trip and symmetry check the remaining properties.
// The fast and baseline paths are then held to the plain recurrence bit for bit. Argument order
// matters: forwardFft and inverseFft take real before imaginary, while the other two run forward
// with the imaginary array first and inverse with the real one first.
constexpr int kLog2 = 11;
constexpr int kN = 1 << kLog2;

TEST(Fft, MatchesTheForwardDftWithNegativeExponent) {
    testing::SeededNoise noise(7);
    std::vector<double> re(kN), im(kN), inRe(kN), inIm(kN);
    for (int i = 0; i < kN; ++i) {
        inRe[i] = re[i] = noise.next(1000);
        inIm[i] = im[i] = noise.next(1000);
    }
    forwardFft(re.data(), im.data(), kLog2);

    // The bins include the constant term, both neighbours of the half-way bin 1024 and the last
    // one, where a reversed or shifted order would show.
    for (int k : {0, 1, 2, 17, 511, 1023, 1024, 1025, 2047}) {
        long double sumRe = 0, sumIm = 0;
        for (int n = 0; n < kN; ++n) {
            // Long double keeps the rounding of the reference sum far below the tolerance, which
            // is 1e-3 * 2048, about 2.05.
            const long double a = -2.0L * 3.14159265358979323846L * n * k / kN;
            sumRe += inRe[n] * std::cos(a) - inIm[n] * std::sin(a);
            sumIm += inRe[n] * std::sin(a) + inIm[n] * std::cos(a);
        }
        // pi is taken to ten decimals, so agreement is close but not exact.
        EXPECT_NEAR(re[k], static_cast<double>(sumRe), 1e-3 * kN) << "bin " << k;
        EXPECT_NEAR(im[k], static_cast<double>(sumIm), 1e-3 * kN) << "bin " << k;
    }
}

TEST(Fft, InverseOfForwardIsTimesN) {
    testing::SeededNoise noise(11);
    std::vector<double> re(kN), im(kN, 0.0), original(kN);
    for (int i = 0; i < kN; ++i) original[i] = re[i] = noise.next(32767);
    forwardFft(re.data(), im.data(), kLog2);
    inverseFft(re.data(), im.data(), kLog2);
    for (int i = 0; i < kN; ++i) {
        // Neither direction divides by the length, so a round trip multiplies by 2048. The
        // tolerance is a millionth of 32767 * 2048, about 67.
        EXPECT_NEAR(re[i], original[i] * kN, 1e-6 * kN * 32767) << i;
        EXPECT_NEAR(im[i], 0.0, 1e-6 * kN * 32767) << i;
    }
}

TEST(Fft, RealInputGivesConjugateSymmetricBins) {
    testing::SeededNoise noise(3);
    std::vector<double> re(kN), im(kN, 0.0);
    for (int i = 0; i < kN; ++i) re[i] = noise.next(20000);
    forwardFft(re.data(), im.data(), kLog2);
    // Symmetric to the rounding of the ten-decimal pi in the twiddles.
    EXPECT_NEAR(im[0], 0.0, 1e-3);
    EXPECT_NEAR(im[1024], 0.0, 1e-3);
    // Bins 0 and 1024 are their own mirror images, so only 1 to 1023 have a partner: bin 1 pairs
    // with 2047 and bin 1023 with 1025.
    for (int k = 1; k < 1024; ++k) {
        ASSERT_NEAR(re[k], re[kN - k], 1e-3) << k;
        ASSERT_NEAR(im[k], -im[kN - k], 1e-3) << k;
    }
}

TEST(Fft, EveryPathGivesTheBitsOfThePlainRecurrence) {
    testing::SeededNoise noise(99);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<double> re(kN), im(kN);
        for (int i = 0; i < kN; ++i) {
            // Whole sample values, tiny fractions and zeros of both signs.
            re[i] = noise.next(32767) + (trial % 3 == 1 ? 1e-7 * noise.next(1000) : 0.0);
            // Odd trials have a zero imaginary part, trials 2, 6, 10 and so on a negative zero,
            // and multiples of four noise.
            im[i] = trial % 2 ? 0.0 : (trial % 4 == 2 ? -0.0 : noise.next(500));
        }
        std::vector<double> fastRe = re, fastIm = im, baseRe = re, baseIm = im, plainRe = re, plainIm = im;
        forwardFft(fastRe.data(), fastIm.data(), kLog2);
        // Exchanging the arrays turns these butterflies into the forward transform.
        fftBaseline(baseIm.data(), baseRe.data(), kLog2);
        fftByRecurrence(plainIm.data(), plainRe.data(), kLog2);
        // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
        ASSERT_EQ(0, std::memcmp(fastRe.data(), plainRe.data(), kN * sizeof(double))) << trial;
        ASSERT_EQ(0, std::memcmp(fastIm.data(), plainIm.data(), kN * sizeof(double))) << trial;
        ASSERT_EQ(0, std::memcmp(baseRe.data(), plainRe.data(), kN * sizeof(double))) << trial;
        ASSERT_EQ(0, std::memcmp(baseIm.data(), plainIm.data(), kN * sizeof(double))) << trial;
        // The inverse: the forward butterflies on the exchanged arrays.
        inverseFft(fastRe.data(), fastIm.data(), kLog2);
        // The inverse continues from the forward results, which the checks above have just shown
        // to be identical, so a mismatch from here on belongs to the inverse.
        fftBaseline(baseRe.data(), baseIm.data(), kLog2);
        fftByRecurrence(plainRe.data(), plainIm.data(), kLog2);
        ASSERT_EQ(0, std::memcmp(fastRe.data(), plainRe.data(), kN * sizeof(double))) << trial;
        ASSERT_EQ(0, std::memcmp(fastIm.data(), plainIm.data(), kN * sizeof(double))) << trial;
        ASSERT_EQ(0, std::memcmp(baseRe.data(), plainRe.data(), kN * sizeof(double))) << trial;
        ASSERT_EQ(0, std::memcmp(baseIm.data(), plainIm.data(), kN * sizeof(double))) << trial;
    }
    // Shorter lengths take the general path.
    std::vector<double> re(256), im(256, 0.0);
    for (int i = 0; i < 256; ++i) re[i] = noise.next(1000);
    std::vector<double> re2 = re, im2 = im;
    forwardFft(re.data(), im.data(), 8);
    fftByRecurrence(im2.data(), re2.data(), 8);
    // At this length of 2^8 the vectors are compared as numbers, so a zero may differ in sign.
    EXPECT_EQ(re, re2);
    EXPECT_EQ(im, im2);
}

}  // namespace
}  // namespace aurelune
