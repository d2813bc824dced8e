// The vector kernels of the transform, the finiteness check, the meters and
// the delivery limiter's interpolation, level by level, against the plain
// code: the same bits for ordinary values, zeros of both signs, denormals,
// infinities and non-numbers. (The frame
// building, the stereo image bins, the band control and the store are held
// against the plain code, level by level, beside the plain code's own tests.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel_levels.h"
#include "processors/limiter_stretches.h"
#include "spectral/fft.h"
#include "spectral/finite_values.h"
#include "spectral/vector_paths.h"
#include "test_signals.h"

namespace aurelune {
namespace {

constexpr int kN = 2048;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDenormal = 4.9406564584124654e-324;


// The same bits; a non-number may differ only in its payload.
bool sameBits(double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof(double)) == 0;
}

// Spectra of the shapes the engine meets and a few it should never meet.
struct SpectrumCase {
    const char* name;
    bool realOnly;  // imaginary parts +0.0 (the analysis frames)
    void (*edit)(std::vector<double>& re, std::vector<double>& im);
};

const SpectrumCase kSpectrumCases[] = {
    {"whole sample values", false, nullptr},
    {"a real frame", true, nullptr},
    {"zeros of both signs", false,
     [](std::vector<double>& re, std::vector<double>& im) {
         for (int k = 0; k < kN; k += 3) re[k] = (k & 4) ? -0.0 : 0.0;
         for (int k = 1; k < kN; k += 5) im[k] = -0.0;
     }},
    {"denormals and the largest values", false,
     [](std::vector<double>& re, std::vector<double>& im) {
         for (int k = 0; k < kN; k += 7) re[k] = (k & 8) ? kDenormal : -3 * kDenormal;
         im[100] = std::numeric_limits<double>::max();
         re[1500] = -std::numeric_limits<double>::max();
     }},
    {"infinities", false,
     [](std::vector<double>& re, std::vector<double>& im) {
         re[3] = kInf;
         im[1024] = -kInf;
     }},
    {"a non-number", false, [](std::vector<double>& re, std::vector<double>&) { re[777] = kNaN; }},
};

void fillSpectrum(const SpectrumCase& c, unsigned seed, std::vector<double>& re, std::vector<double>& im) {
    testing::SeededNoise noise(seed);
    re.assign(kN, 0.0);
    im.assign(kN, 0.0);
    for (int k = 0; k < kN; ++k) {
        re[k] = noise.next(32767) * 17.0;
        im[k] = c.realOnly ? 0.0 : noise.next(32767) * 13.0;
    }
    if (c.edit) c.edit(re, im);
}

// Weights with exact zeros over most of the spectrum, as a band's have.
std::vector<double> bandLikeWeights() {
    std::vector<double> w(kN, 0.0);
    for (int k = 40; k < 120; ++k) w[k] = w[kN - 1 - k] = (k - 40) / 80.0;
    w[5] = w[kN - 1 - 5] = kDenormal;
    return w;
}

TEST(VectorKernels, TransformGivesTheBitsOfThePlainRecurrence) {
    const TwiddleFactors factors = twiddleFactors();
    const std::vector<double> weights = bandLikeWeights();
    for (const KernelTable* level : testing::vectorLevels()) {
        for (const SpectrumCase& c : kSpectrumCases) {
            for (const bool weighted : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << level->name << ", " << c.name << (weighted ? ", weighted" : ""));
                std::vector<double> re, im;
                fillSpectrum(c, 5, re, im);
                // The plain way: the weighted copy, then the recurrence.
                std::vector<double> plainRe = re, plainIm = im;
                if (weighted) {
                    for (int k = 0; k < kN; ++k) {
                        plainRe[k] = re[k] * weights[k];
                        plainIm[k] = im[k] * weights[k];
                    }
                }
                fftByRecurrence(plainIm.data(), plainRe.data(), 11);
                std::vector<double> outRe(kN, kNaN), outIm(kN, kNaN);
                // A real frame comes with no imaginary array at all.
                const double* sourceIm = c.realOnly && !weighted ? nullptr : im.data();
                level->transform(sourceIm, re.data(), weighted ? weights.data() : nullptr, outIm.data(),
                                outRe.data(), factors.re, factors.im);
                for (int k = 0; k < kN; ++k) {
                    ASSERT_TRUE(sameBits(outRe[k], plainRe[k]))
                        << "bin " << k << ": " << outRe[k] << " vs " << plainRe[k];
                    ASSERT_TRUE(sameBits(outIm[k], plainIm[k]))
                        << "bin " << k << ": " << outIm[k] << " vs " << plainIm[k];
                }
            }
        }
    }
}

// The inverse straight into the synthesis output, against the transform by
// recurrence followed by the output step written out value by value, for
// the overlaps of both processors and the smallest one, with the tails of a
// previous frame; with the zero map of the weights on finite spectra (a zero
// may then change its sign, nothing else).
TEST(VectorKernels, SynthesisSweepGivesTheBitsOfTheTransformAndOutputStep) {
    const TwiddleFactors factors = twiddleFactors();
    const std::vector<double> weights = bandLikeWeights();
    const ZeroWeightGroups zeroMap = findZeroWeightGroups(weights.data());
    for (const KernelTable* level : testing::vectorLevels()) {
        for (const int overlap : {4, 256, 1024}) {
            std::vector<double> fadeIn(overlap), fadeOut(overlap);
            for (int j = 0; j < overlap; ++j) {
                fadeIn[j] = std::fmin(10.0 * j / overlap, 1.0);
                fadeOut[j] = std::fmin(10.0 - 10.0 * j / overlap, 1.0);
            }
            for (const SpectrumCase& c : kSpectrumCases) {
                for (const bool skipZeros : {false, true}) {
                    const bool finite =
                        std::strcmp(c.name, "infinities") != 0 && std::strcmp(c.name, "a non-number") != 0;
                    if (skipZeros && !finite) continue;
                    SCOPED_TRACE(::testing::Message()
                                 << level->name << ", overlap " << overlap << ", " << c.name
                                 << (skipZeros ? ", zero groups skipped" : ""));
                    std::vector<double> re, im;
                    fillSpectrum(c, 9, re, im);
                    testing::SeededNoise noise(3);
                    std::vector<double> tail(overlap);
                    for (double& t : tail) t = noise.next(30000) * 2048.0;
                    const double scale = 1.0 / 2048;

                    // Exchanged arrays (the inverse), weighted copy, recurrence, output step.
                    std::vector<double> tRe(kN), tIm(kN);
                    for (int k = 0; k < kN; ++k) {
                        tRe[k] = im[k] * weights[k];
                        tIm[k] = re[k] * weights[k];
                    }
                    fftByRecurrence(tIm.data(), tRe.data(), 11);
                    const std::vector<double>& t = tIm;  // the synthesis keeps the imaginary outputs
                    std::vector<double> plainOut(kN - overlap), plainTail(overlap);
                    for (int j = 0; j < overlap; ++j)
                        plainOut[j] = (fadeIn[j] * t[j] + fadeOut[j] * tail[j]) * scale;
                    for (int j = overlap; j < kN - overlap; ++j) plainOut[j] = t[j] * scale;
                    for (int j = kN - overlap; j < kN; ++j) plainTail[j - (kN - overlap)] = t[j];

                    std::vector<double> out(kN - overlap, kNaN), newTail = tail, workIm(kN), workRe(kN);
                    level->transformToTime(re.data(), im.data(), weights.data(), workIm.data(), workRe.data(),
                                 factors.re, factors.im, skipZeros ? &zeroMap : nullptr,
                                 TimeOutput{fadeIn.data(), fadeOut.data(), overlap, scale, newTail.data(),
                                            out.data()});
                    for (int j = 0; j < kN - overlap; ++j) {
                        if (skipZeros) {
                            ASSERT_EQ(out[j], plainOut[j]) << "frame " << j;
                        } else {
                            ASSERT_TRUE(sameBits(out[j], plainOut[j]))
                                << "frame " << j << ": " << out[j] << " vs " << plainOut[j];
                        }
                    }
                    for (int j = 0; j < overlap; ++j) {
                        if (skipZeros) {
                            ASSERT_EQ(newTail[j], plainTail[j]) << "tail " << j;
                        } else {
                            ASSERT_TRUE(sameBits(newTail[j], plainTail[j])) << "tail " << j;
                        }
                    }
                }
            }
        }
    }
}

TEST(VectorKernels, FinitenessCheckAgreesWithThePlainOne) {
    struct Case {
        double value;
        bool finite;
    };
    const Case cases[] = {
        {0.0, true},
        {-0.0, true},
        {kDenormal, true},
        {-kDenormal, true},
        {std::numeric_limits<double>::max(), true},
        {std::numeric_limits<double>::lowest(), true},
        {kInf, false},
        {-kInf, false},
        {kNaN, false},
        {-kNaN, false},
        {std::numeric_limits<double>::signaling_NaN(), false},
    };
    for (const KernelTable* level : testing::vectorLevels()) {
        // Every length up to a few vectors and a whole spectrum, the odd value
        // at every place: first, last, in the vector part and in the tail.
        for (const int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 2048}) {
            for (const Case& c : cases) {
                for (int at = 0; at < count; at += (count > 16 ? 509 : 1)) {
                    std::vector<double> values(count, 1.5);
                    values[at] = c.value;
                    SCOPED_TRACE(::testing::Message()
                                 << level->name << ", " << count << " values, " << c.value << " at " << at);
                    EXPECT_EQ(allFinitePlain(values.data(), count), c.finite);
                    EXPECT_EQ(level->allFinite(values.data(), count), c.finite);
                }
            }
            std::vector<double> ordinary(count, -32768.0);
            EXPECT_TRUE(level->allFinite(ordinary.data(), count)) << level->name << ", " << count;
        }
    }
}

// The input meter and pre-amplifier, value by value, as the block loop has them.
void plainMeterInput(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                     std::int32_t length, double pre, double& peakEven, double& peakOdd, double* out) {
    double* peak[2] = {&peakEven, &peakOdd};
    for (int i = 0; i < count; ++i) {
        const double x = input[i];
        const double a = std::fabs(static_cast<double>(ring[position]));
        if (a >= *peak[i & 1]) *peak[i & 1] = a;
        ring[position] = static_cast<float>(x);
        if (++position >= length) position = 0;
        out[i] = pre * x;
    }
}

void plainMeterOutput(double* s, int count, double post, double& peakEven, double& peakOdd) {
    double* peak[2] = {&peakEven, &peakOdd};
    for (int i = 0; i < count; ++i) {
        s[i] = post * s[i];
        const double a = std::fabs(s[i]);
        if (a >= *peak[i & 1]) *peak[i & 1] = a;
    }
}

TEST(VectorKernels, MetersGiveThePeaksRingAndValuesOfThePlainLoops) {
    // Ring lengths the pipeline uses and an odd one; runs that wrap the ring,
    // start at odd positions, and have an odd number of values.
    struct Case {
        std::int32_t length;
        std::int32_t position;
        int count;
        double gain;
    };
    const Case cases[] = {{2, 0, 512, 1.0},        {2, 1, 511, 0.5},   {2048, 2040, 512, 1.7},
                          {6144, 6141, 257, -2.0}, {4096, 0, 7, 1e-3}, {7, 3, 100, 3.0},
                          {6144, 100, 1, 1.0},     {6144, 100, 0, 1.0}};
    for (const KernelTable* level : testing::vectorLevels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << level->name << ", length " << c.length << ", position "
                                              << c.position << ", " << c.count << " values");
            testing::SeededNoise noise(static_cast<std::uint32_t>(c.length + c.count));
            std::vector<std::int16_t> input(c.count);
            for (int i = 0; i < c.count; ++i) input[i] = static_cast<std::int16_t>(noise.next(32767));
            if (c.count > 3) input[2] = -32768;
            std::vector<float> ring(c.length);
            for (float& r : ring) r = static_cast<float>(noise.next(32768));
            std::vector<float> plainRing = ring;
            std::int32_t position = c.position, plainPosition = c.position;
            double even = 100.0, odd = 0.0, plainEven = 100.0, plainOdd = 0.0;
            std::vector<double> out(c.count, kNaN), plainOut(c.count, kNaN);
            level->meterInput(input.data(), c.count, ring.data(), position, c.length, c.gain, even, odd,
                        out.data());
            plainMeterInput(input.data(), c.count, plainRing.data(), plainPosition, c.length, c.gain,
                            plainEven, plainOdd, plainOut.data());
            EXPECT_EQ(position, plainPosition);
            EXPECT_TRUE(sameBits(even, plainEven));
            EXPECT_TRUE(sameBits(odd, plainOdd));
            EXPECT_EQ(0, std::memcmp(ring.data(), plainRing.data(), ring.size() * sizeof(float)));
            for (int i = 0; i < c.count; ++i) ASSERT_TRUE(sameBits(out[i], plainOut[i])) << i;

            // The output side, with values the chain should never make among them.
            std::vector<double> s(out);
            if (c.count > 5) {
                s[1] = kNaN;
                s[3] = -kInf;
                s[4] = -0.0;
                s[5] = kDenormal;
            }
            std::vector<double> plainS = s;
            even = plainEven = 0.0;
            odd = plainOdd = 5.0;
            level->meterOutput(s.data(), c.count, c.gain, even, odd);
            plainMeterOutput(plainS.data(), c.count, c.gain, plainEven, plainOdd);
            EXPECT_TRUE(sameBits(even, plainEven)) << even << " vs " << plainEven;
            EXPECT_TRUE(sameBits(odd, plainOdd)) << odd << " vs " << plainOdd;
            for (int i = 0; i < c.count; ++i) ASSERT_TRUE(sameBits(s[i], plainS[i])) << i;
        }
    }
}

// Our own cpuid and xgetbv reading against the compiler's: both must say
// AVX2 only where the processor has it and the system saves the YMM registers.
// The delivery limiter's 4x points of eight stretches in a row: the lanes'
// bits are the plain loop's, on programme-like values with zeros of both
// signs, float denormals, the largest floats (whose sums overflow), an
// infinity and a non-number among them.
TEST(VectorKernels, LimiterStretchesGiveTheBitsOfThePlainLoop) {
    StretchCoefficients c;
    testing::SeededNoise noise(29);
    for (int k = 0; k < kStretchPairs; ++k) {
        c.even[k] = static_cast<float>(noise.next(32767)) / 40000.0f;
        c.odd[k] = static_cast<float>(noise.next(32767)) / 50000.0f;
        c.half[k] = static_cast<float>(noise.next(32767)) / 60000.0f;
    }
    for (int i = 0; i < kNyquistPairs; ++i) c.nyquist[i] = static_cast<float>(noise.next(32767)) / 70000.0f;
    constexpr int kValues = kStretchLanes + kStretchTaps - 1;
    const float specials[] = {0.0f, -0.0f, 1e-40f, -3e-42f, std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // The same bits; a non-number may differ only in its payload.
    auto same = [](float x, float y) { return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0; };
    for (const KernelTable* level : testing::vectorLevels()) {
        for (int round = 0; round < 40; ++round) {
            std::vector<float> taps(kValues);
            for (float& t : taps) t = static_cast<float>(noise.next(32767)) * 1.7f;
            if (round > 0) taps[static_cast<size_t>(round * 7) % kValues] = specials[round % 7];
            StretchLanePoints plain;
            StretchLanePoints lanes;
            stretchPointsPlain(c, taps.data(), plain);
            level->stretchPoints(c, taps.data(), lanes);
            for (int i = 0; i < kStretchLanes; ++i) {
                SCOPED_TRACE(::testing::Message() << level->name << ", round " << round << ", lane " << i);
                EXPECT_TRUE(same(plain.quarter[i], lanes.quarter[i])) << plain.quarter[i] << " " << lanes.quarter[i];
                EXPECT_TRUE(same(plain.half[i], lanes.half[i])) << plain.half[i] << " " << lanes.half[i];
                EXPECT_TRUE(same(plain.threeQuarter[i], lanes.threeQuarter[i]));
                EXPECT_TRUE(same(plain.nyquist[i], lanes.nyquist[i])) << plain.nyquist[i] << " " << lanes.nyquist[i];
                EXPECT_TRUE(same(plain.rough[i], lanes.rough[i])) << plain.rough[i] << " " << lanes.rough[i];
            }
        }
    }
}

// The limiter's long interpolators: each level's lanes give the plain
// loop's bits, for every length the limiter uses, on the same kinds of values.
TEST(VectorKernels, LongLimiterStretchesGiveTheBitsOfThePlainLoop) {
    testing::SeededNoise noise(31);
    static LongStretchTaps taps[kLongTaps];
    for (auto& tap : taps)
        for (float& t : tap) t = static_cast<float>(noise.next(32767)) / 90000.0f;
    const float specials[] = {0.0f, -0.0f, 1e-40f, -3e-42f, std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    auto same = [](float x, float y) { return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0; };
    for (const KernelTable* level : testing::vectorLevels()) {
        for (int count : {kLongTaps, 128, 64, 32}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<float> samples(static_cast<size_t>(count));
                for (float& v : samples) v = static_cast<float>(noise.next(32767)) * 1.3f;
                if (round > 0) samples[static_cast<size_t>(round * 11) % samples.size()] = specials[round % 7];
                float plain[kLongPhases];
                float lanes[kLongPhases];
                longStretchPointsPlain(taps, count, samples.data(), plain);
                level->longStretchPoints(taps, count, samples.data(), lanes);
                for (int p = 0; p < kLongPhases; ++p)
                    EXPECT_TRUE(same(plain[p], lanes[p])) << level->name << ", " << count << " taps, round " << round
                                                          << ", point " << p << ": " << plain[p] << " " << lanes[p];
            }
        }
    }
}

TEST(VectorKernels, Avx2DetectionAgreesWithTheCompilersOwn) {
#if defined(AURELUNE_HAVE_AVX2_PATH)
    __builtin_cpu_init();
    EXPECT_EQ(processorRunsAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
    EXPECT_FALSE(processorRunsAvx2());
#endif
}

}  // namespace
}  // namespace aurelune
