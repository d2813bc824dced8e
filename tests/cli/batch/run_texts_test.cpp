// The texts a run shows about itself: the progress line, the summary and the
// report's duration, on the lengths and counts people noticed were wrong
// (35:00 shown as 34:59, "in 0.0 s", "processing 1/6" with four in flight).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/analysis/analysis_report.h"
#include "cli/batch/run_progress.h"

namespace aurelune::cli {
namespace {

// Audio as a run counts it: the seconds of every block added up.
double countedBlockByBlock(long long frames, int sampleRate, int blockFrames) {
    double seconds = 0.0;
    for (long long done = 0; done < frames; done += blockFrames)
        seconds += static_cast<double>(std::min<long long>(blockFrames, frames - done)) / sampleRate;
    return seconds;
}

struct Summary {
    const char* name;
    double done;
    double elapsed;
    int filesDone;
    int filesFailed;
    const char* expected;
};

const Summary kSummaries[] = {
    {"ThirtyFiveMinutesBlockByBlock", countedBlockByBlock(35LL * 60 * 44100, 44100, 576), 12.5, 1, 0,
     "1 file, 35:00 of audio in 12.5 s (168x real time)"},
    {"TwoMinutesAt48kHz", countedBlockByBlock(120LL * 48000, 48000, 576), 2.0, 1, 0,
     "1 file, 2:00 of audio in 2.0 s (60x real time)"},
    {"HalfASecondRoundsUp", 59.5, 1.0, 1, 0, "1 file, 1:00 of audio in 1.0 s (60x real time)"},
    {"AnHourAndMore", 3600.0 * 1 + 62.0, 30.0, 3, 1,
     "3 files, 1:01:02 of audio in 30.0 s (122x real time); 1 failed"},
    {"FasterThanATenth", 8.0, 0.043, 1, 0, "1 file, 0:08 of audio in 0.043 s (186x real time)"},
    {"QuarterOfASecond", 8.0, 0.25, 2, 0, "2 files, 0:08 of audio in 0.25 s (32x real time)"},
};

class Summaries : public ::testing::TestWithParam<Summary> {};

TEST_P(Summaries, ReadAsTheRunWent) {
    const Summary& c = GetParam();
    EXPECT_EQ(RunProgress::summary(c.done, c.elapsed, c.filesDone, c.filesFailed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cli, Summaries, ::testing::ValuesIn(kSummaries),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct FilesInFlight {
    const char* name;
    int finished;
    int files;
    int atOnce;
    const char* start;  // how the line begins
};

const FilesInFlight kFilesInFlight[] = {
    {"FourAtOnceFromTheStart", 0, 6, 4, "processing 1-4/6 "},
    {"FourAtOnceTwoLeft", 4, 6, 4, "processing 5-6/6 "},
    {"FourAtOnceTheLastOne", 5, 6, 4, "processing 6/6 "},
    {"OneAtATime", 2, 6, 1, "processing 3/6 "},
    {"OneFileOfSeveralJobs", 0, 1, 4, "processing 100% "},
};

class ProgressLines : public ::testing::TestWithParam<FilesInFlight> {};

TEST_P(ProgressLines, CountTheFilesInFlight) {
    const FilesInFlight& c = GetParam();
    const std::string line =
        RunProgress::render(60.0, 60.0, 1.0, c.finished, c.files, 40, "processing", c.atOnce);
    EXPECT_EQ(line.rfind(c.start, 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(Cli, ProgressLines, ::testing::ValuesIn(kFilesInFlight),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ProgressLine, TimesRoundToTheSecond) {
    const double done = countedBlockByBlock(35LL * 60 * 44100, 44100, 576);
    const std::string line = RunProgress::render(done, 2100.0, 12.5, 0, 1, 200);
    EXPECT_NE(line.find(" 35:00 of 35:00, 0:13 elapsed"), std::string::npos) << line;
}

// The report's duration is rounded to the tenth as a whole: 119.96 s is
// 2:00.0, not 1:60.0.
TEST(ReportDuration, RoundsToTheTenthAsAWhole) {
    struct Case {
        long long frames;
        int sampleRate;
        const char* expected;  // the first line of the figures
    };
    const Case cases[] = {
        {119960LL * 48, 48000, "x: 2:00.0, stereo, 48000 Hz"},
        {120000LL * 48, 48000, "x: 2:00.0, stereo, 48000 Hz"},
        {2878080, 48000, "x: 1:00.0, stereo, 48000 Hz"},  // 59.96 s
        {2100LL * 44100, 44100, "x: 35:00.0, stereo, 44100 Hz"},
        {52920, 44100, "x: 0:01.2, stereo, 44100 Hz"},
    };
    for (const Case& c : cases) {
        LoudnessFigures figures;
        figures.channels = 2;
        figures.sampleRate = c.sampleRate;
        figures.frames = c.frames;
        figures.channel.resize(2);
        const std::string text = formatFigures("x", figures);
        EXPECT_EQ(text.substr(0, text.find('\n')), c.expected);
    }
}

}  // namespace
}  // namespace aurelune::cli
