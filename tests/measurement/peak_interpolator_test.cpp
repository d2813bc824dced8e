// The true peak's interpolator: what it reads on signals whose peak between
// the samples is known, and that passing over the blocks that cannot raise
// the peak changes nothing, to the bit, whatever the signal does.

#include "measurement/peak_interpolator.h"
#include "measurement/true_peak_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <vector>

namespace aurelune::measurement {
namespace {

constexpr double kPi = 3.14159265358979323846;

double peakDb(PeakInterpolator& meter, const std::vector<float>& samples, int channels, int channel) {
    meter.add(samples.data(), static_cast<long long>(samples.size()) / channels);
    meter.finish();
    return 20.0 * std::log10(meter.peak(channel));
}

// A sine of amplitude 0.5 whose samples never come near its crest (nor its
// trough): at p/q of the rate its samples take q phases only, crests and
// troughs together meet q of them (q even) or 2q (q odd), and with the crest
// halfway between two (crestOffset) every |sample| is at least cos(offset)
// under it: 3 dB at a quarter of the rate, 0.44 dB at 1/10 (4410 Hz at
// 44.1 kHz), 1.25 dB at 1/3 (14.7 kHz at 44.1 kHz), 0.69 dB at 3/8 (18 kHz at
// 48 kHz). Each tolerance is well inside that, so a sample-peak meter fails.
struct SineCase {
    const char* name;
    double cyclesPerSample;
    int period;  // q: samples a whole number of cycles take
    int factor;
    double toleranceDb;
};

const SineCase kSines[] = {
    {"QuarterRateBetweenSamples4x", 0.25, 4, 4, 0.01},
    {"TenthOfTheRateAt44100", 1.0 / 10, 10, 4, 0.02},
    {"ThirdOfTheRateAt44100", 1.0 / 3, 3, 4, 0.05},
    {"ThreeEighthsOfTheRateAt48000", 3.0 / 8, 8, 4, 0.1},
    {"QuarterRateAt96000Twice", 0.25, 4, 2, 0.01},
};

// The phase between the crest and the nearest sample phase (of crests and
// troughs both), radians.
double crestOffset(const SineCase& c) { return c.period % 2 == 0 ? kPi / c.period : kPi / (2 * c.period); }

void PrintTo(const SineCase& c, std::ostream* out) { *out << c.name; }

class InterpolatedSine : public ::testing::TestWithParam<SineCase> {};

TEST_P(InterpolatedSine, ReadsTheCrest) {
    const SineCase& c = GetParam();
    // Faded in and out over 2000 samples: a sine switched on at once is not
    // band-limited, and its interpolation rings above the crest.
    std::vector<float> samples(20000);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double edge = std::min<double>(n, samples.size() - 1 - n);
        const double fade = edge < 2000 ? 0.5 - 0.5 * std::cos(kPi * edge / 2000) : 1.0;
        samples[n] = static_cast<float>(
            0.5 * fade * std::sin(2 * kPi * c.cyclesPerSample * n + kPi / 2 + crestOffset(c)));
    }
    PeakInterpolator meter(1, c.factor);
    // The crest lies between oversampled values too: at most 1 - cos(pi f / F)
    // below it.
    const double between = 20.0 * std::log10(std::cos(kPi * c.cyclesPerSample / c.factor));
    const double read = peakDb(meter, samples, 1, 0);
    SCOPED_TRACE(::testing::Message() << "read " << read << " dB, the oversampled points miss up to "
                                      << between);
    EXPECT_LE(read, 20.0 * std::log10(0.5) + c.toleranceDb);
    EXPECT_GE(read, 20.0 * std::log10(0.5) + between - c.toleranceDb);
    // The samples themselves stay under what the meter must read.
    float samplePeak = 0.0f;
    for (float v : samples) samplePeak = std::max(samplePeak, std::fabs(v));
    EXPECT_LT(20.0 * std::log10(samplePeak), 20.0 * std::log10(0.5 * std::cos(crestOffset(c))) + 1e-4);
    EXPECT_LT(20.0 * std::log10(samplePeak), 20.0 * std::log10(0.5) + between - 2 * c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P(Sines, InterpolatedSine, ::testing::ValuesIn(kSines),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The true-peak meter's factor: the multiple of the rate nearest 192 kHz,
// but never more than 32 values per frame (at 16 Hz the nearest multiple,
// 12,000, made a 4 MB file cost 80 s of filtering).
TEST(TruePeakMeter, OversamplingFactorIsBoundedAtLowRates) {
    const std::pair<int, int> kFactors[] = {{16, 32},    {1000, 32},  {6000, 32}, {8000, 24},
                                            {22050, 9},  {44100, 4},  {48000, 4}, {96000, 2},
                                            {192000, 1}, {384000, 1}};
    for (const auto& [rate, factor] : kFactors) EXPECT_EQ(oversamplingFactor(rate), factor) << rate;
}

// Stereo signals where the loud part comes first, last, in one channel
// only, or never (noise bursts, sines near the top of the band, steps):
// every block passed over would not have raised the peak.
TEST(PeakInterpolator, PassingOverChangesNothing) {
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int shape = 0; shape < 6; ++shape) {
        const int frames = 30011;
        std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
        for (int n = 0; n < frames; ++n) {
            const double t = static_cast<double>(n) / frames;
            double level[2] = {0.3, 0.3};
            if (shape == 1) level[0] = level[1] = t < 0.2 ? 0.9 : 0.1;  // loud first
            if (shape == 2) level[0] = level[1] = t > 0.8 ? 0.9 : 0.1;  // loud last
            if (shape == 3) level[1] = 0.0;                            // one channel silent
            if (shape == 4) level[0] = level[1] = (n / 700) % 2 ? 0.8 : 0.05;  // bursts
            for (int c = 0; c < 2; ++c) {
                const double tone = shape == 5 ? std::sin(2 * kPi * 0.43 * n + c) : noise(random) * 0.4;
                samples[static_cast<std::size_t>(2 * n + c)] = static_cast<float>(level[c] * tone);
            }
        }
        PeakInterpolator fast(2, 4), every(2, 4, false);
        // Fed in uneven pieces, as a decoder hands them over.
        for (int first = 0; first < frames;) {
            const int count = std::min(frames - first, 1 + (first * 7) % 3001);
            fast.add(samples.data() + 2 * first, count);
            every.add(samples.data() + 2 * first, count);
            first += count;
        }
        fast.finish();
        every.finish();
        for (int c = 0; c < 2; ++c) EXPECT_EQ(fast.peak(c), every.peak(c)) << "shape " << shape << " channel " << c;
    }
}

}  // namespace
}  // namespace aurelune::measurement
