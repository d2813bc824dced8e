// The plug-in's 16-bit path decides per run whether the host's floats are
// 16-bit values: one sample that is not, in any lane of the vector loop or in
// its tail, must send the run down the float path.

#include "lv2/sixteen_bit_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace aurelune::lv2 {
namespace {

constexpr std::uint32_t kFrames = 11;  // two vector steps of four and a tail of three

struct Planar {
    std::vector<float> channel[2];
    Planar() {
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            channel[0].push_back(static_cast<float>(static_cast<int>(i * 3001) - 16000) / 32768.0f);
            channel[1].push_back(static_cast<float>(32767 - static_cast<int>(i * 6553)) / 32768.0f);
        }
        channel[0][0] = -1.0f;          // -32768, the lowest value
        channel[1][1] = 32767 / 32768.0f;  // the highest
    }
};

TEST(SixteenBitSamples, WholeValuesGoThereAndBackExactly) {
    for (std::uint32_t channels : {1u, 2u}) {
        Planar p;
        const float* in[2] = {p.channel[0].data(), p.channel[1].data()};
        std::vector<std::int16_t> values(2 * kFrames);
        ASSERT_TRUE(takeSixteenBitValues(in, channels, kFrames, values.data())) << channels;
        for (std::uint32_t i = 0; i < kFrames; ++i)
            for (std::uint32_t c = 0; c < channels; ++c)
                EXPECT_EQ(values[i * channels + c], static_cast<int>(p.channel[c][i] * 32768.0f));
        std::vector<float> back[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
        float* out[2] = {back[0].data(), back[1].data()};
        sixteenBitValuesToFloat(values.data(), channels, kFrames, out);
        for (std::uint32_t c = 0; c < channels; ++c) EXPECT_EQ(back[c], p.channel[c]) << channels;
    }
}

TEST(SixteenBitSamples, OneOtherSampleAnywhereIsNoticed) {
    const float others[] = {0.5f / 32768.0f, 1.0f, -1.0f - 1.0f / 32768.0f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e-30f};
    for (std::uint32_t channels : {1u, 2u})
        for (std::uint32_t c = 0; c < channels; ++c)
            for (std::uint32_t i = 0; i < kFrames; ++i)
                for (float other : others) {
                    Planar p;
                    p.channel[c][i] = other;
                    const float* in[2] = {p.channel[0].data(), p.channel[1].data()};
                    std::vector<std::int16_t> values(2 * kFrames);
                    EXPECT_FALSE(takeSixteenBitValues(in, channels, kFrames, values.data()))
                        << channels << " channels, channel " << c << ", frame " << i << ", " << other;
                }
}

}  // namespace
}  // namespace aurelune::lv2
