// The wide-band gain law, from known gains and inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "processors/singleband_compressor.h"
#include "settings/processor_settings.h"
#include "test_signals.h"

namespace aurelune {
namespace {

// Pins down the gain law of one compressor exactly, then holds its run form against its
// value-by-value form. Tests set the gain, push a value and read the pulled output or the new
// gain. The gain carries over from push to push, so expected numbers depend on call order.
// Parameters are derived anew from the settings record on each parameters() call, so an edited
// setting counts from the next such call.
class SinglebandTest : public ::testing::Test {
protected:
    SinglebandCompressor sb;
    ProcessorSettings liveSettings;  // a fresh record: the defaults
    SinglebandParameters parameters() const { return singlebandParameters(liveSettings); }
};

TEST_F(SinglebandTest, AnOverPassesAndPullsTheGain) {
    sb.gain = 2.0;
    sb.pushSample(20000.0, parameters());
    // The output uses the gain from before the push, 20000 * 2.0; the correction only affects
    // later values.
    EXPECT_EQ(sb.pullSample(false, parameters()), 40000.0);
    // c = (25000/20000 + 25 * 2) / 26 = 1.9711538461538463, then recovery toward 2.0.
    EXPECT_EQ(sb.gain, 1.971154278846154);
}

TEST_F(SinglebandTest, QuietInputRecoversFromLoadToTheRestingGain) {
    sb.pushSample(1000.0, parameters());
    EXPECT_EQ(sb.gain, 1.0 * (1 - 1.5e-05) + 2.0 * 1.5e-05);
    EXPECT_NEAR(sb.gain, 1.000015, 1e-12);
    int call = 1;
    while (sb.gain <= 1.5) {
        sb.pushSample(1000.0, parameters());
        ++call;
    }
    // After n quiet pushes the gain is 2 - (1 - 1.5e-05)^n, which passes 1.5 near ln 2 / 1.5e-05,
    // about 46209.5. The push before the loop counts as call 1.
    EXPECT_EQ(call, 46210);
    for (int i = 0; i < 2000000; ++i) sb.pushSample(0.0, parameters());
    EXPECT_LE(sb.gain, 2.0);
    EXPECT_GT(sb.gain, 1.999);
}

TEST_F(SinglebandTest, AProductExactlyAtTheLimitIsNotAnOver) {
    sb.gain = 1.0;
    sb.pushSample(25000.0, parameters());
    EXPECT_EQ(sb.gain, 1.0 * (1 - 1.5e-05) + 2.0 * 1.5e-05);
    // The first push already moved the gain, so it is reset to make the negative product exactly
    // -25000.
    sb.gain = 1.0;
    sb.pushSample(-25000.0, parameters());
    EXPECT_EQ(sb.gain, 1.0 * (1 - 1.5e-05) + 2.0 * 1.5e-05);
}

// The expected values are the product minus the input at the resting gain 2.0: 20000 * 1.5 - 20000
// * 2.0 = -10000, and zero once the gain rests.
TEST_F(SinglebandTest, DifferenceOutput) {
    struct Case { double gain, input, expected; };
    const Case cases[] = {{2.0, 12000.0, 0.0}, {2.0, -3.0, 0.0}, {1.5, 20000.0, -10000.0}};
    for (const auto& c : cases) {
        sb.gain = c.gain;
        sb.pushSample(c.input, parameters());
        EXPECT_EQ(sb.pullSample(true, parameters()), c.expected) << c.gain << " " << c.input;
    }
}

TEST_F(SinglebandTest, AZeroLimitMakesEveryNonZeroProductAnOver) {
    liveSettings.singleMaximumValue = 0;
    liveSettings.singleAttackSpeed = 0.0;
    sb.gain = 1.0;
    sb.pushSample(0.0, parameters());
    EXPECT_EQ(sb.gain, 1.0) << "a zero input is never an over";
    sb.pushSample(100.0, parameters());
    // With recovery switched off only the correction acts: (0/100 + 25 * 1) / 26.
    EXPECT_EQ(sb.gain, 25.0 / 26);
    for (int i = 0; i < 5000; ++i) sb.pushSample(100.0, parameters());
    EXPECT_GE(sb.gain, 0.0);
    EXPECT_LT(sb.gain, 1e-20);
}

TEST_F(SinglebandTest, RunGivesTheBitsOfValueByValuePushAndPull) {
    // Loud seeded noise against limits that make overs frequent, rare and
    // impossible, with fast and slow recovery, plain and difference output.
    struct Case {
        const char* name;
        std::int32_t limit;
        // Here attack is the share of the way to restingGain recovered per push, and decay the
        // weight of the old gain on an over.
        double attack, decay, restingGain, startGain;
        bool difference;
    };
    const Case cases[] = {
        {"defaults", 25000, 1.5e-05, 25.0, 2.0, 1.0, false},
        {"frequent overs, difference", 6000, 4e-04, 60.0, 3.5, 3.5, true},
        {"zero limit", 0, 0.0, 1.0, 2.0, 1.0, false},
        {"no overs, gain above rest", 1000000, 0.01, 100.0, 0.5, 1.7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        liveSettings.singleMaximumValue = c.limit;
        liveSettings.singleAttackSpeed = c.attack;
        liveSettings.singleDecaySpeed = c.decay;
        liveSettings.singleMaximumVolume = c.restingGain;

        testing::SeededNoise noise(5);
        std::vector<double> input(3001);
        // Zeros at every seventh place mix values that can never be overs into the noise.
        for (size_t i = 0; i < input.size(); ++i) input[i] = i % 7 == 0 ? 0.0 : noise.next(20000) * 1.25;

        const SinglebandParameters p = parameters();
        SinglebandCompressor perValue;
        perValue.gain = c.startGain;
        std::vector<double> expected;
        for (double x : input) {
            perValue.pushSample(x, p);
            expected.push_back(perValue.pullSample(c.difference, p));
        }
        const double expectedGain = perValue.gain;

        SinglebandCompressor inRuns;
        inRuns.gain = c.startGain;
        std::vector<double> got = input;
        // 3001 values make eleven runs of 256 and one of 185, so the gain must survive run
        // boundaries and a short last run.
        for (size_t start = 0; start < got.size(); start += 256) {
            const int count = static_cast<int>(std::min<size_t>(256, got.size() - start));
            inRuns.processRun(got.data() + start, count, c.difference, p);
        }
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(double)), 0)
                << "value " << i << ": " << got[i] << " vs " << expected[i];
        }
        EXPECT_EQ(inRuns.gain, expectedGain);
        // The last value is still there to pull, either way.
        EXPECT_EQ(inRuns.pullSample(false, p), perValue.pullSample(false, p));
        EXPECT_EQ(inRuns.pullSample(true, p), perValue.pullSample(true, p));
    }
}

}  // namespace
}  // namespace aurelune
