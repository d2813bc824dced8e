// Delays, latch, bypass and difference paths of the block engine, in the two
// configurations the product uses and with the base pass-through block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "processors/multiband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "settings/processor_settings.h"
#include "spectral/spectral_block_processor.h"
#include "test_signals.h"

namespace aurelune {
namespace {

// Pushes `count` values (a single 1000.0 at `impulseAt`, zeros elsewhere) and
// returns everything pulled, in lockstep.
std::vector<double> runImpulse(SpectralBlockProcessor& p, int impulseAt, int count, bool enabled,
                               bool difference) {
    std::vector<double> out;
    out.reserve(count);
    for (int t = 0; t < count; ++t) {
        p.pushSample(t == impulseAt ? 1000.0 : 0.0, enabled);
        out.push_back(p.pullSample(difference));
    }
    return out;
}

// Index of the one non-zero output, or -1.
int whereNonZero(const std::vector<double>& out) {
    int found = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 0.0) {
            if (found >= 0) return -2;
            found = static_cast<int>(i);
        }
    }
    return found;
}

TEST(SpectralBlockProcessor, ConstructionSetsEachConfiguration) {
    struct Expected {
        const char* name;
        std::unique_ptr<SpectralBlockProcessor> p;
        int latency, overlap, blockLength, ringLength, readIndex, dryWrite;
    };
    Expected cases[] = {
        {"base", std::make_unique<SpectralBlockProcessor>(), 3584, 256, 3584, 3586, 3585, 6658},
        {"multiband", std::make_unique<MultibandCompressor>(), 4096, 256, 3584, 3586, 3585, 0},
        {"stereo", std::make_unique<StereoImageProcessor>(), 2048, 1024, 2048, 2050, 2049, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p->latency, c.latency);
        EXPECT_EQ(c.p->overlap, c.overlap);
        EXPECT_EQ(c.p->blockLength, c.blockLength);
        EXPECT_EQ(c.p->outputRingLength, c.ringLength);
        EXPECT_EQ(c.p->outputReadIndex, c.readIndex);
        EXPECT_EQ(c.p->dryWriteIndex, c.dryWrite);
        EXPECT_EQ(c.p->dryReadIndex, 7169);
        EXPECT_EQ(c.p->dryRingLength, 7170);
        EXPECT_EQ(c.p->fftSize, 2048);
        EXPECT_EQ(c.p->blockLength / 2 + c.p->overlap, c.p->fftSize);
    }
}

TEST(SpectralBlockProcessor, PullsSilenceUntilTheFirstBlockIsComplete) {
    SpectralBlockProcessor p;
    for (int t = 0; t < p.blockLength - 1; ++t) {
        p.pushSample(500.0, false);
        EXPECT_EQ(p.pullSample(t % 2 == 0), 0.0);
    }
    EXPECT_EQ(p.outputReadIndex, 3585);
    EXPECT_EQ(p.dryReadIndex, 7169);
    p.pushSample(500.0, false);
    EXPECT_EQ(p.pullSample(false), 0.0) << "the first primed pull reads the untouched last slot";
    EXPECT_EQ(p.outputReadIndex, 0);
}

struct DelayCase {
    const char* name;
    int configuration;  // 0 base, 1 multiband, 2 stereo
    bool enabled;
    int expectedDelay;
};

std::unique_ptr<SpectralBlockProcessor> make(int configuration) {
    if (configuration == 1) return std::make_unique<MultibandCompressor>();
    if (configuration == 2) return std::make_unique<StereoImageProcessor>();
    return std::make_unique<SpectralBlockProcessor>();
}

TEST(SpectralBlockProcessor, BypassDelays) {
    const DelayCase cases[] = {
        {"multiband bypass", 1, false, 4096},
        {"stereo bypass", 2, false, 2048},
        {"base bypass", 0, false, 4096},
        {"base pass-through block", 0, true, 3584},
    };
    for (const auto& c : cases) {
        for (int t : {0, 1, 700, 3583, 5000}) {
            SCOPED_TRACE(std::string(c.name) + " t=" + std::to_string(t));
            auto p = make(c.configuration);
            const auto out = runImpulse(*p, t, t + 9000, c.enabled, false);
            EXPECT_EQ(whereNonZero(out), t + c.expectedDelay);
            EXPECT_EQ(out[t + c.expectedDelay], 1000.0);
        }
    }
}

// Index of the largest output.
int loudest(const std::vector<double>& out) {
    int at = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        if (std::fabs(out[i]) > std::fabs(out[at])) at = static_cast<int>(i);
    }
    return at;
}

TEST(SpectralBlockProcessor, ProcessedDelays) {
    // Processed at unity (multiband gains at 1.0, stereo parameters neutral): an
    // impulse comes back 4096 values later in both configurations, scaled only
    // by the cross-fade where it lands in one.
    for (int configuration : {1, 2}) {
        for (int t : {0, 1, 700, 2047, 3000, 5000}) {
            SCOPED_TRACE(std::to_string(configuration) + " t=" + std::to_string(t));
            auto p = make(configuration);
            if (configuration == 2) static_cast<StereoImageProcessor&>(*p).parameters.phase = 1.0;
            const auto out = runImpulse(*p, t, t + 9000, true, false);
            EXPECT_EQ(loudest(out), t + 4096);
            EXPECT_NEAR(out[t + 4096], 1000.0, 1000.0 / 256 + 1e-6);
        }
    }
}

TEST(SpectralBlockProcessor, DifferenceOfAnUnchangedPathIsSilence) {
    // The base pass-through block (dry and processed both 3584 late) and the
    // bypassed multiband configuration (both 4096 late).
    const struct { int configuration; bool enabled; } cases[] = {{0, true}, {1, false}};
    for (const auto [configuration, enabled] : cases) {
        {
            auto p = make(configuration);
            std::vector<double> out;
            for (int t = 0; t < 12000; ++t) {
                p->pushSample((t * 37 % 201) - 100.0, enabled);
                out.push_back(p->pullSample(true));
            }
            for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0) << configuration << " " << i;
        }
    }
}

TEST(SpectralBlockProcessor, EnableLatchHoldsForTheWholeBlock) {
    int processed = 0;
    struct Counting : SpectralBlockProcessor {
        int* count;
        explicit Counting(int* c) : count(c) {}
        void processBlock() override {
            ++*count;
            SpectralBlockProcessor::processBlock();
        }
    } counting(&processed);
    for (int t = 0; t < 3584; ++t) counting.pushSample(1.0, t < 100);
    EXPECT_EQ(processed, 1) << "switched off at value 100: the block is still processed";
    for (int t = 0; t < 3584; ++t) counting.pushSample(1.0, false);
    EXPECT_EQ(processed, 1) << "the next block is bypassed";
    EXPECT_EQ(counting.outputWriteIndex, (2 * 3584) % 3586);
}

// A stretch of values given to processRun at once, with its flags.
struct Stretch {
    int length;
    bool enabled;
    bool difference;
};

TEST(SpectralBlockProcessor, RunGivesTheBitsOfValueByValuePushAndPull) {
    // Default parameters: both configurations really process. Lengths are
    // chosen to end short of, exactly on and past block ends (2048 for the
    // stereo image configuration, 3584 for the others), and the flags change
    // between runs in the middle of blocks, so the latch, the bypass and the
    // difference path all take turns.
    struct Case {
        const char* name;
        int configuration;  // 0 base, 1 multiband, 2 stereo
        std::vector<Stretch> runs;
    };
    const Case cases[] = {
        {"multiband processed, chunks of 256", 1, std::vector<Stretch>(48, Stretch{256, true, false})},
        {"multiband bypass, then its difference", 1, {{5000, false, false}, {7000, false, true}}},
        {"multiband latch changes", 1,
         {{1000, true, false}, {3000, false, false}, {1, true, false}, {4095, true, true},
          {2, false, true}, {5000, false, false}, {3584, true, false}, {700, true, true}}},
        {"multiband one value at a time", 1, std::vector<Stretch>(9000, Stretch{1, true, false})},
        {"stereo processed, odd chunks", 2,
         {{1, true, false}, {2047, true, false}, {2048, true, false}, {3, true, false},
          {577, true, true}, {4096, true, false}, {2049, true, false}}},
        {"stereo bypass and difference", 2,
         {{3000, false, false}, {2048, false, true}, {1500, true, true}, {4000, false, false}}},
        {"stereo latch changes", 2,
         {{100, true, false}, {2000, false, false}, {4000, true, false}, {1, false, true},
          {2047, false, false}, {4100, true, true}}},
        {"base pass-through block", 0, {{3583, true, false}, {1, true, true}, {8000, false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto perValue = make(c.configuration);
        auto inRuns = make(c.configuration);
        testing::SeededNoise noise(17);
        std::vector<double> expected, got;
        for (const Stretch& run : c.runs) {
            std::vector<double> values(run.length);
            for (double& v : values) v = noise.next(12000) + 0.25;
            for (double v : values) {
                perValue->pushSample(v, run.enabled);
                expected.push_back(perValue->pullSample(run.difference));
            }
            inRuns->processRun(values.data(), run.length, run.enabled, run.difference);
            got.insert(got.end(), values.begin(), values.end());
        }
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Bit for bit: the values themselves, not a tolerance.
            ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(double)), 0)
                << "value " << i << ": " << got[i] << " vs " << expected[i];
        }
        EXPECT_NE(std::count(expected.begin(), expected.end(), 0.0), static_cast<long>(expected.size()))
            << "the case should produce sound somewhere";
        EXPECT_EQ(inRuns->blockPosition, perValue->blockPosition);
        EXPECT_EQ(inRuns->outputWriteIndex, perValue->outputWriteIndex);
        EXPECT_EQ(inRuns->outputReadIndex, perValue->outputReadIndex);
        EXPECT_EQ(inRuns->dryWriteIndex, perValue->dryWriteIndex);
        EXPECT_EQ(inRuns->dryReadIndex, perValue->dryReadIndex);
        EXPECT_EQ(inRuns->enableLatch, perValue->enableLatch);
        EXPECT_EQ(inRuns->primed, perValue->primed);
    }
}

// Interleaved appends land exactly where value-by-value appends would, from
// any write position: even or odd, far from the ring's end or one place
// before it, and for runs that wrap more than once.
TEST(SpectralBlockProcessor, InterleavedAppendsMatchOneByOne) {
    struct Case {
        int start;
        int frames;
    };
    const Case cases[] = {{0, 1792}, {1, 1792}, {3585, 5}, {3584, 5}, {3583, 2}, {1000, 3586}, {7, 4000}};
    std::vector<double> left(4000), right(4000);
    for (int j = 0; j < 4000; ++j) {
        left[j] = 1000.0 + j;
        right[j] = -1000.0 - j;
    }
    for (const Case& c : cases) {
        SpectralBlockProcessor oneByOne, interleaved;
        oneByOne.outputWriteIndex = interleaved.outputWriteIndex = c.start;
        for (int j = 0; j < c.frames; ++j) {
            oneByOne.appendOutput(left[j]);
            oneByOne.appendOutput(right[j]);
        }
        interleaved.appendInterleaved(left.data(), right.data(), c.frames);
        SCOPED_TRACE(::testing::Message() << "start " << c.start << ", frames " << c.frames);
        EXPECT_EQ(oneByOne.outputWriteIndex, interleaved.outputWriteIndex);
        EXPECT_EQ(0, std::memcmp(oneByOne.outputRing, interleaved.outputRing, sizeof oneByOne.outputRing));
    }
}

}  // namespace
}  // namespace aurelune
