// The series behind `process --plot`: bounded however long the file, and
// merged so that a dip, a full-scale value or a loud moment is not lost.

#include "cli/analysis/analysis_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace aurelune::cli {
namespace {

LoudnessStep step(long long index, double lufs, long long fullScale = 0) {
    LoudnessStep s;
    s.index = index;
    s.shortTermLufs = lufs;
    s.sumLeftSquared = s.sumRightSquared = s.sumLeftRight = 1e6;  // left = right
    s.fullScaleSamples = fullScale;
    return s;
}

GainSnapshot restingGains() {
    GainSnapshot g{};  // 0 dB everywhere
    return g;
}

TEST(AnalysisTimeline, AnHourStaysWithinItsPointsAndKeepsEveryDipAndFullScaleValue) {
    AnalysisTimeline timeline(100);
    constexpr long long kSteps = 36000;  // an hour of 100 ms steps
    long long fullScale = 0;
    for (long long i = 0; i < kSteps; ++i) {
        const long long overs = i % 997 == 0 ? 3 : 0;
        fullScale += overs;
        timeline.input(step(i, -20.0));
        timeline.output(step(i, -14.0, overs));
        // Six blocks a step; one block in the whole hour takes 9 dB off band 3 left.
        for (int block = 0; block < 6; ++block) {
            GainSnapshot g = restingGains();
            if (i == 20000 && block == 4) g.bandGainDb[2][0] = -9.0;
            timeline.gains(i, g);
        }
        ASSERT_LE(timeline.points(), 100u);
    }
    EXPECT_EQ(timeline.stepsPerPoint(), 512);  // 36000 steps in at most 100 points
    const GainPicture picture = timeline.picture();
    EXPECT_DOUBLE_EQ(picture.secondsPerPoint, 51.2);
    ASSERT_EQ(picture.inputShortTermLufs.size(), timeline.points());

    long long drawnFullScale = 0;
    for (const long long count : picture.outputFullScale) drawnFullScale += count;
    EXPECT_EQ(drawnFullScale, fullScale);

    const std::size_t dip = 20000 / 512;
    for (std::size_t p = 0; p < timeline.points(); ++p) {
        EXPECT_NEAR(picture.inputShortTermLufs[p], -20.0, 1e-9);
        EXPECT_NEAR(picture.outputShortTermLufs[p], -14.0, 1e-9);
        EXPECT_DOUBLE_EQ(picture.outputCorrelation[p], 1.0);
        EXPECT_EQ(picture.bandGainDb[2][0][p], p == dip ? -9.0 : 0.0) << "point " << p;
        EXPECT_EQ(picture.bandGainDb[2][1][p], 0.0);
    }
}

TEST(AnalysisTimeline, LoudnessMergesAsPowerAndGapsStayEmpty) {
    AnalysisTimeline timeline(2);
    const double silence = -std::numeric_limits<double>::infinity();
    // Steps 0, 1 (one point each), then 2 and 3 force pairs: point 0 holds
    // steps 0-1, point 1 steps 2-3.
    timeline.input(step(0, -20.0));
    timeline.input(step(1, silence));
    timeline.input(step(2, silence));
    timeline.input(step(3, silence));
    timeline.gains(3, restingGains());
    const GainPicture picture = timeline.picture();
    ASSERT_EQ(picture.inputShortTermLufs.size(), 2u);
    EXPECT_NEAR(picture.inputShortTermLufs[0], -20.0 - 10.0 * std::log10(2.0), 1e-9);
    EXPECT_EQ(picture.inputShortTermLufs[1], silence);
    // Nothing came from the output side, and no gains for the first point.
    EXPECT_TRUE(std::isnan(picture.outputShortTermLufs[0]));
    EXPECT_TRUE(std::isnan(picture.outputCorrelation[1]));
    EXPECT_TRUE(std::isnan(picture.wideBandGainDb[0]));
    EXPECT_EQ(picture.wideBandGainDb[1], 0.0);
    EXPECT_TRUE(picture.hasGains);
}

}  // namespace
}  // namespace aurelune::cli
