// The demo programme has what the demo promises: eight seconds of stereo at
// 44.1 kHz, the same every time, loud peaks, and its out-of-phase and wide
// sections where they belong.

#include "cli/commands/demo_programme.h"

#include <gtest/gtest.h>

#include <cmath>

#include "measurement/level_statistics.h"

namespace aurelune::cli {
namespace {

measurement::LevelStatistics section(const std::vector<int16_t>& programme, double from, double to) {
    measurement::LevelMeter meter;
    const auto first = static_cast<long long>(from * kDemoSampleRate);
    const auto last = static_cast<long long>(to * kDemoSampleRate);
    meter.add(programme.data() + first * kDemoChannels, last - first, kDemoChannels);
    return meter.result();
}

TEST(DemoProgramme, IsDeterministicMusicLikeStereo) {
    const std::vector<int16_t> programme = makeDemoProgramme();
    EXPECT_EQ(programme, makeDemoProgramme());
    ASSERT_EQ(programme.size(), static_cast<std::size_t>(8 * kDemoSampleRate * kDemoChannels));

    const measurement::LevelStatistics whole = section(programme, 0.0, 8.0);
    EXPECT_LE(whole.peakDbfs, -0.19);
    EXPECT_GE(whole.peakDbfs, -1.0);  // loud enough for the compressors
    EXPECT_NEAR(whole.rmsDbfs, -16.0, 3.0);

    // Mostly in phase, exactly inverted, then wide and only loosely related.
    EXPECT_GT(section(programme, 0.1, 3.9).correlation, 0.8);
    EXPECT_DOUBLE_EQ(section(programme, 4.1, 5.9).correlation, -1.0);
    EXPECT_TRUE(std::isinf(section(programme, 4.1, 5.9).monoRmsDbfs));
    const double wide = section(programme, 6.1, 7.5).correlation;
    EXPECT_GT(wide, 0.0);
    EXPECT_LT(wide, 0.8);
}

}  // namespace
}  // namespace aurelune::cli
