// Level figures on signals whose values are known in closed form.

#include "measurement/level_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace aurelune::measurement {
namespace {

constexpr double kMinusInfinity = -INFINITY;

struct KnownSignal {
    const char* name;
    int channels;
    double leftAmplitude;   // of a 441 Hz sine at 44.1 kHz: whole periods
    double rightAmplitude;  // negative: inverted
    LevelStatistics expected;
};

// A sine of amplitude A reads 20·log10(A / 32768) peak and 3.01 dB less RMS.
const KnownSignal kKnownSignals[] = {
    {"IdenticalChannels", 2, 16384, 16384, {-6.0206, -9.0309, 1.0, -9.0309}},
    {"InvertedRight", 2, 16384, -16384, {-6.0206, -9.0309, -1.0, kMinusInfinity}},
    {"LeftOnly", 2, 16384, 0, {-6.0206, -12.0412, 0.0, -15.0515}},
    {"MonoCountsAsBothChannels", 1, 32767, 0, {-0.000265, -3.0106, 1.0, -3.0106}},
    {"Silence", 2, 0, 0, {kMinusInfinity, kMinusInfinity, 0.0, kMinusInfinity}},
};

void expectDecibels(double actual, double expected, const char* what) {
    if (std::isinf(expected))
        EXPECT_TRUE(std::isinf(actual) && actual < 0) << what << " " << actual;
    else
        EXPECT_NEAR(actual, expected, 1e-3) << what;
}

class KnownLevels : public ::testing::TestWithParam<KnownSignal> {};

TEST_P(KnownLevels, MatchTheClosedForm) {
    const KnownSignal& signal = GetParam();
    const int frames = 44100;
    std::vector<int16_t> samples;
    for (int frame = 0; frame < frames; ++frame) {
        // A quarter-period phase offset puts the crest exactly on a sample.
        const double phase = 2.0 * M_PI * 441.0 * frame / 44100.0 + M_PI / 2;
        samples.push_back(
            static_cast<int16_t>(std::lround(signal.leftAmplitude * std::sin(phase))));
        if (signal.channels == 2)
            samples.push_back(
                static_cast<int16_t>(std::lround(signal.rightAmplitude * std::sin(phase))));
    }
    LevelMeter meter;
    // In two uneven pieces: the sums run on across calls.
    meter.add(samples.data(), 1000, signal.channels);
    meter.add(samples.data() + 1000 * signal.channels, frames - 1000, signal.channels);
    const LevelStatistics result = meter.result();
    expectDecibels(result.peakDbfs, signal.expected.peakDbfs, "peak");
    expectDecibels(result.rmsDbfs, signal.expected.rmsDbfs, "RMS");
    EXPECT_NEAR(result.correlation, signal.expected.correlation, 1e-4);
    expectDecibels(result.monoRmsDbfs, signal.expected.monoRmsDbfs, "mono RMS");
}

INSTANTIATE_TEST_SUITE_P(Measurement, KnownLevels, ::testing::ValuesIn(kKnownSignals),
                         [](const ::testing::TestParamInfo<KnownSignal>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

}  // namespace
}  // namespace aurelune::measurement
