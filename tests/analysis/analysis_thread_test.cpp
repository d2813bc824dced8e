// Measuring on a thread of its own changes nothing: the same frames in the
// same order give the same figures and the same steps as on the caller's
// thread, whatever the block sizes (none, one frame, more than the queue
// holds); a thread dropped mid-stream ends cleanly.

#include "cli/analysis/analysis_thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace aurelune::cli {
namespace {

std::vector<int16_t> music(long long frames, int channels) {
    std::vector<int16_t> samples(static_cast<std::size_t>(frames * channels));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> noise(-4000, 4000);
    for (long long n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(n * channels + c)] = static_cast<int16_t>(
                12000.0 * std::sin(0.03 * n * (c + 1)) * (1 + (n / 20000) % 3) / 3 + noise(random));
    return samples;
}

void expectSameFigures(const LoudnessFigures& a, const LoudnessFigures& b) {
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.integratedLufs, b.integratedLufs);
    EXPECT_EQ(a.loudnessRangeLu, b.loudnessRangeLu);
    EXPECT_EQ(a.maximumMomentaryLufs, b.maximumMomentaryLufs);
    EXPECT_EQ(a.maximumShortTermLufs, b.maximumShortTermLufs);
    EXPECT_EQ(a.correlation, b.correlation);
    ASSERT_EQ(a.channel.size(), b.channel.size());
    for (std::size_t c = 0; c < a.channel.size(); ++c) {
        EXPECT_EQ(a.channel[c].truePeakDbtp, b.channel[c].truePeakDbtp);
        EXPECT_EQ(a.channel[c].fullScaleSamples, b.channel[c].fullScaleSamples);
        EXPECT_EQ(a.channel[c].dcOffsetPercent, b.channel[c].dcOffsetPercent);
    }
}

TEST(AnalysisThread, GivesTheFiguresAndStepsOfTheCallersThread) {
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        constexpr long long kFrames = 44100 * 5;
        const std::vector<int16_t> samples = music(kFrames, channels);
        LoudnessAnalyzer direct(channels, 44100);
        std::vector<double> directSteps, threadSteps;
        direct.onStep([&](const LoudnessStep& s) { directSteps.push_back(s.shortTermLufs); });
        AnalysisThread threaded(channels, 44100,
                                [&](const LoudnessStep& s) { threadSteps.push_back(s.shortTermLufs); });
        // Blocks of every kind, a queue's worth and more among them.
        const int sizes[] = {0, 1, 576, 4410, 100000, 7, 32768, 3};
        long long done = 0;
        for (int i = 0; done < kFrames; ++i) {
            const int frames = static_cast<int>(std::min<long long>(sizes[i % 8], kFrames - done));
            const int16_t* block = samples.data() + done * channels;
            direct.add(block, frames);
            threaded.add(block, frames);
            done += frames;
        }
        expectSameFigures(threaded.finish(), direct.finish());
        EXPECT_EQ(threadSteps, directSteps);
        EXPECT_EQ(threadSteps.size(), 50u);
    }
}

TEST(AnalysisThread, DroppedMidStreamEndsCleanly) {
    // An error unwinding the process loop destroys the thread unfinished:
    // it must end, with its queue, without a finish() (the sanitizer builds
    // see to races and leaks).
    const std::vector<int16_t> samples = music(44100, 2);
    for (const int blocks : {0, 1, 12}) {
        AnalysisThread threaded(2, 44100, [](const LoudnessStep&) {});
        for (int i = 0; i < blocks; ++i) threaded.add(samples.data(), 4410);
    }
}

}  // namespace
}  // namespace aurelune::cli
