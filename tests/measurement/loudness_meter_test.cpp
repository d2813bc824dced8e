// The loudness meter against libebur128, the yardstick it replaced: the
// momentary and short-term loudness at every 100 ms step (the windows not
// yet filled included) to a millionth of a LU and the integrated loudness, on seeded programme with
// loud and quiet passages and a silence (so both gates act), mono and
// stereo, at the rates people use. libebur128's integrated value comes from
// its histogram of 0.1 LU bins, ours from exact energies, hence its wider
// tolerance.

#include "measurement/loudness_meter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <random>
#include <vector>

namespace aurelune::measurement {
namespace {

struct MeterCase {
    const char* name;
    int channels;
    int sampleRate;
};

void PrintTo(const MeterCase& c, std::ostream* out) { *out << c.name; }

const MeterCase kCases[] = {
    {"Mono44100", 1, 44100}, {"Stereo44100", 2, 44100}, {"Stereo48000", 2, 48000},
    {"Mono96000", 1, 96000}, {"Stereo22050", 2, 22050}, {"Mono8000", 1, 8000},
    // The lowest rate whose weighting shelf (1682 Hz) lies below Nyquist,
    // and one a little above it.
    {"Stereo3364", 2, 3364}, {"Mono4000", 1, 4000},
};

// Twelve seconds: tones and noise whose level steps between loud, quiet and
// nothing, the right channel other than the left.
std::vector<int16_t> programme(const MeterCase& c) {
    const long long frames = 12LL * c.sampleRate;
    std::vector<int16_t> samples(static_cast<std::size_t>(frames * c.channels));
    std::mt19937 random(17);
    std::normal_distribution<double> noise(0.0, 2500.0);
    const double levels[] = {1.0, 0.2, 0.6, 0.0, 0.9, 0.05};
    for (long long n = 0; n < frames; ++n) {
        const double level = levels[(n * 6) / frames];
        for (int ch = 0; ch < c.channels; ++ch) {
            const double tone = 9000.0 * std::sin(2 * M_PI * (220.0 * (ch + 1)) * n / c.sampleRate) +
                                4000.0 * std::sin(2 * M_PI * 3100.0 * n / c.sampleRate);
            samples[static_cast<std::size_t>(n * c.channels + ch)] =
                static_cast<int16_t>(std::lround(std::clamp(level * (tone + noise(random)), -32768.0, 32767.0)));
        }
    }
    return samples;
}

class LoudnessMeterAgainstLibebur128 : public ::testing::TestWithParam<MeterCase> {};

TEST_P(LoudnessMeterAgainstLibebur128, SameWindowsAndIntegratedLoudness) {
    const MeterCase& c = GetParam();
    const std::vector<int16_t> samples = programme(c);
    LoudnessMeter meter(c.channels, c.sampleRate);
    ebur128_state* reference =
        ebur128_init(static_cast<unsigned>(c.channels), static_cast<unsigned long>(c.sampleRate),
                     EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    ASSERT_NE(reference, nullptr);
    const long long step = meter.stepFrames();
    const long long steps = static_cast<long long>(samples.size()) / c.channels / step;
    for (long long k = 0; k < steps; ++k) {
        const int16_t* block = samples.data() + k * step * c.channels;
        meter.add(block, step);
        meter.endStep();
        ASSERT_EQ(ebur128_add_frames_short(reference, block, static_cast<std::size_t>(step)),
                  EBUR128_SUCCESS);
        double momentary = 0, shortTerm = 0;
        ebur128_loudness_momentary(reference, &momentary);
        ebur128_loudness_shortterm(reference, &shortTerm);
        // Below the absolute gate (the filters' tail in a silence, down to
        // -inf) only "that low" counts.
        const auto expectSame = [k](double ours, double theirs) {
            if (theirs < -70.0)
                EXPECT_LT(ours, -69.99) << "step " << k;
            else
                EXPECT_NEAR(ours, theirs, 1e-6) << "step " << k;
        };
        expectSame(meter.momentaryLufs(), momentary);
        expectSame(meter.shortTermLufs(), shortTerm);
    }
    double integrated = 0;
    ebur128_loudness_global(reference, &integrated);
    EXPECT_NEAR(meter.integratedLufs(), integrated, 0.06);
    ebur128_destroy(&reference);
}

INSTANTIATE_TEST_SUITE_P(Rates, LoudnessMeterAgainstLibebur128, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(LoudnessMeter, SilenceMeasuresMinusInfinity) {
    LoudnessMeter meter(2, 48000);
    const std::vector<int16_t> silence(4800 * 2, 0);
    for (int k = 0; k < 40; ++k) {
        meter.add(silence.data(), 4800);
        meter.endStep();
    }
    EXPECT_TRUE(std::isinf(meter.momentaryLufs()) && meter.momentaryLufs() < 0);
    EXPECT_TRUE(std::isinf(meter.shortTermLufs()) && meter.shortTermLufs() < 0);
    EXPECT_TRUE(std::isinf(meter.integratedLufs()) && meter.integratedLufs() < 0);
}

// An album's loudness: its tracks' blocks gated as one, against libebur128's
// loudness of several states (exact blocks, no histogram), on tracks 3 to 20
// LU apart so the relative gate drops a quiet track's blocks from the album
// that its own measurement keeps. One track's blocks give exactly its meter's
// integrated loudness.
TEST(LoudnessMeter, AlbumOfTracksGatedAsOneAgainstLibebur128) {
    const MeterCase c{"Stereo44100", 2, 44100};
    const std::vector<int16_t> whole = programme(c);
    const double gains[] = {1.0, 0.3, 0.7, 0.1};
    std::vector<LoudnessMeter> meters;
    std::vector<ebur128_state*> references;
    std::vector<GatingBlocks> blocks;
    for (const double gain : gains) {
        meters.emplace_back(c.channels, c.sampleRate);
        LoudnessMeter& meter = meters.back();
        ebur128_state* reference = ebur128_init(2, 44100, EBUR128_MODE_I);
        ASSERT_NE(reference, nullptr);
        std::vector<int16_t> track(whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            track[i] = static_cast<int16_t>(std::lround(whole[i] * gain));
        const long long step = meter.stepFrames();
        for (long long k = 0; k < static_cast<long long>(track.size()) / 2 / step; ++k) {
            meter.add(track.data() + k * step * 2, step);
            meter.endStep();
            ASSERT_EQ(ebur128_add_frames_short(reference, track.data() + k * step * 2,
                                               static_cast<std::size_t>(step)),
                      EBUR128_SUCCESS);
        }
        references.push_back(reference);
        blocks.push_back(meter.gatingBlocks());
        EXPECT_EQ(integratedLufsOf({&blocks.back()}), meter.integratedLufs());
    }
    std::vector<const GatingBlocks*> album;
    for (const GatingBlocks& b : blocks) album.push_back(&b);
    double expected = 0;
    ASSERT_EQ(ebur128_loudness_global_multiple(references.data(), references.size(), &expected), EBUR128_SUCCESS);
    EXPECT_NEAR(integratedLufsOf(album), expected, 0.01);
    for (ebur128_state*& reference : references) ebur128_destroy(&reference);

    const GatingBlocks none;
    EXPECT_TRUE(std::isinf(integratedLufsOf({&none})));
}

// Below twice the shelf's frequency the derived filter's poles lie outside
// the unit circle: its energy grew to infinity and the histogram was indexed
// with it. Such a rate is refused, every rate from the lowest one on measures.
TEST(LoudnessMeter, RefusesRatesWhoseWeightingFilterIsNotDefined) {
    for (const int rate : {1, 16, 17, 1000, 3000, 3363}) {
        EXPECT_FALSE(LoudnessMeter::measures(rate)) << rate;
        EXPECT_THROW(LoudnessMeter(2, rate), std::invalid_argument) << rate;
    }
    EXPECT_THROW(LoudnessMeter(3, 48000), std::invalid_argument);
    for (const int rate : {3364, 3365, 4000, 8000}) EXPECT_TRUE(LoudnessMeter::measures(rate)) << rate;
}

// A NaN or an infinity among float values counts as silence: without that
// the filter's state stays NaN for the rest of the stream (or an infinite
// block is cast to a histogram bin).
TEST(LoudnessMeter, NonFiniteValuesCountAsSilence) {
    const float kInfinity = std::numeric_limits<float>::infinity();
    const float kNan = std::numeric_limits<float>::quiet_NaN();
    for (const float odd : {kNan, kInfinity, -kInfinity}) {
        LoudnessMeter withOdd(2, 48000), withSilence(2, 48000);
        std::vector<float> tone(4800 * 2);
        for (int k = 0; k < 40; ++k) {
            for (std::size_t i = 0; i < tone.size(); ++i)
                tone[i] = static_cast<float>(0.25 * std::sin(2 * M_PI * 997.0 * static_cast<double>(k * 4800 + i / 2) / 48000));
            std::vector<float> odds = tone, zeros = tone;
            if (k == 10) {
                odds[100] = odd;
                zeros[100] = 0.0f;
            }
            withOdd.add(odds.data(), 4800);
            withSilence.add(zeros.data(), 4800);
            withOdd.endStep();
            withSilence.endStep();
        }
        EXPECT_EQ(withOdd.integratedLufs(), withSilence.integratedLufs()) << odd;
        EXPECT_EQ(withOdd.shortTermLufs(), withSilence.shortTermLufs()) << odd;
        EXPECT_TRUE(std::isfinite(withOdd.integratedLufs())) << odd;
    }
}

}  // namespace
}  // namespace aurelune::measurement
