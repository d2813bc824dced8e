// The demo programme has what the demo promises: eight seconds of stereo at
// 44.1 kHz, the same every time (whatever the C library's random generator,
// which belongs to the dither, has done before), loud peaks, and its
// out-of-phase and wide sections where they belong.

#include "cli/commands/demo_programme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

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

// FNV-1a over the values' 16-bit patterns, low byte first.
std::uint64_t fingerprint(const std::vector<int16_t>& values) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const int16_t value : values) {
        const auto bits = static_cast<std::uint16_t>(value);
        for (const int byte : {bits & 0xff, bits >> 8}) {
            hash ^= static_cast<std::uint64_t>(byte);
            hash *= 0x100000001b3u;
        }
    }
    return hash;
}

// Taken once, in Python, from the bytes of the demo-input.wav that
// `aurelune demo` wrote (the same hash over its data chunk), and to be
// changed only with the programme itself, on purpose: a run on another day,
// another machine or after other uses of rand() must give these very values.
constexpr std::uint64_t kProgrammeFingerprint = 0x9eaa3651207f53a5u;

TEST(DemoProgramme, IsDeterministicMusicLikeStereo) {
    std::srand(12345);
    for (int i = 0; i < 1000; ++i) (void)std::rand();
    const std::vector<int16_t> programme = makeDemoProgramme();
    EXPECT_EQ(fingerprint(programme), kProgrammeFingerprint);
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
