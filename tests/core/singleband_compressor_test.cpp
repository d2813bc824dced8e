// The wide-band gain law, from known gains and inputs.

#include <gtest/gtest.h>

#include "host/process_state.h"
#include "processors/singleband_compressor.h"
#include "settings/processor_settings.h"

namespace aurelune {
namespace {

class SinglebandTest : public ::testing::Test {
protected:
    void SetUp() override { resetLibraryForTesting(); }
    SinglebandCompressor sb;
};

TEST_F(SinglebandTest, AnOverPassesAndPullsTheGain) {
    singleGain = 2.0;
    sb.pushSample(20000.0);
    EXPECT_EQ(sb.pullSample(false), 40000.0);
    // c = (25000/20000 + 25 * 2) / 26 = 1.9711538461538463, then recovery toward 2.0.
    EXPECT_EQ(singleGain, 1.971154278846154);
}

TEST_F(SinglebandTest, QuietInputRecoversFromLoadToTheRestingGain) {
    sb.pushSample(1000.0);
    EXPECT_EQ(singleGain, 1.0 * (1 - 1.5e-05) + 2.0 * 1.5e-05);
    EXPECT_NEAR(singleGain, 1.000015, 1e-12);
    int call = 1;
    while (singleGain <= 1.5) {
        sb.pushSample(1000.0);
        ++call;
    }
    EXPECT_EQ(call, 46210);
    for (int i = 0; i < 2000000; ++i) sb.pushSample(0.0);
    EXPECT_LE(singleGain, 2.0);
    EXPECT_GT(singleGain, 1.999);
}

TEST_F(SinglebandTest, AProductExactlyAtTheLimitIsNotAnOver) {
    singleGain = 1.0;
    sb.pushSample(25000.0);
    EXPECT_EQ(singleGain, 1.0 * (1 - 1.5e-05) + 2.0 * 1.5e-05);
    singleGain = 1.0;
    sb.pushSample(-25000.0);
    EXPECT_EQ(singleGain, 1.0 * (1 - 1.5e-05) + 2.0 * 1.5e-05);
}

TEST_F(SinglebandTest, DifferenceOutput) {
    struct Case { double gain, input, expected; };
    const Case cases[] = {{2.0, 12000.0, 0.0}, {2.0, -3.0, 0.0}, {1.5, 20000.0, -10000.0}};
    for (const auto& c : cases) {
        singleGain = c.gain;
        sb.pushSample(c.input);
        EXPECT_EQ(sb.pullSample(true), c.expected) << c.gain << " " << c.input;
    }
}

TEST_F(SinglebandTest, AZeroLimitMakesEveryNonZeroProductAnOver) {
    liveSettings.singleMaximumValue = 0;
    liveSettings.singleAttackSpeed = 0.0;
    singleGain = 1.0;
    sb.pushSample(0.0);
    EXPECT_EQ(singleGain, 1.0) << "a zero input is never an over";
    sb.pushSample(100.0);
    EXPECT_EQ(singleGain, 25.0 / 26);
    for (int i = 0; i < 5000; ++i) sb.pushSample(100.0);
    EXPECT_GE(singleGain, 0.0);
    EXPECT_LT(singleGain, 1e-20);
}

}  // namespace
}  // namespace aurelune
