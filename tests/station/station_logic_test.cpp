// The station's logic on its own: fail-over decisions over block figures,
// control changes and their ramps, the configuration file's checks, the
// recording's split times, the sample ring.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/station/control_queue.h"
#include "cli/station/fail_over.h"
#include "cli/station/listener_count.h"
#include "cli/station/recorder.h"
#include "cli/station/sample_ring.h"
#include "cli/station/station_config.h"
#include "engine/chain.h"
#include "settings/delivery_settings.h"

namespace aurelune::cli::station {
namespace {

constexpr double kBlock = 1024.0 / 44100.0;  // seconds

int rowOf(const char* member) {
    for (int row = 0; row < kParameterCount; ++row)
        if (std::string(kParameters[row].member) == member) return row;
    return -1;
}

// A live input (priority) over a playlist; the live input's silence level
// 100 sample units, 0.5 s to go down, 0.25 s to come back.
FailOver liveOverPlaylist() {
    return FailOver({{"live", false, 100.0, 0.5, 0.25}, {"music", true, 100.0, 0.5, 0.25}});
}

// Runs `seconds` of blocks with the live input at `livePeak` (the playlist
// on air has its blocks whole); returns the seconds until the decision
// first became `wanted`, or -1.
double runUntil(FailOver& failOver, double livePeak, double seconds, int wanted) {
    for (double t = 0.0; t < seconds; t += kBlock) {
        failOver.observe(0, livePeak, true, kBlock);
        failOver.observe(1, 0.0, true, kBlock);
        if (failOver.decide() == wanted) return t + kBlock;
    }
    return -1.0;
}

TEST(FailOver, ALiveInputMustBeHeardBeforeItGoesOnAir) {
    FailOver failOver = liveOverPlaylist();
    failOver.observe(0, 0.0, true, kBlock);
    failOver.observe(1, 0.0, true, kBlock);
    EXPECT_EQ(failOver.decide(), 1);
    const double heard = runUntil(failOver, 5000.0, 2.0, 0);
    EXPECT_NEAR(heard, 0.25, 2 * kBlock);
}

TEST(FailOver, SilenceAndMissingAudioSwitchAfterTheSilenceTimeAndBack) {
    struct Case {
        const char* what;
        double peak;
        bool complete;
    };
    for (const Case& c : {Case{"silence", 0.0, true}, Case{"below the level", 99.0, true},
                          Case{"lost", 8000.0, false}}) {
        SCOPED_TRACE(c.what);
        FailOver failOver = liveOverPlaylist();
        ASSERT_GT(runUntil(failOver, 5000.0, 2.0, 0), 0.0);
        double t = 0.0;
        while (failOver.onAir() == 0 && t < 3.0) {
            failOver.observe(0, c.peak, c.complete, kBlock);
            failOver.observe(1, 0.0, true, kBlock);
            failOver.decide();
            t += kBlock;
        }
        EXPECT_EQ(failOver.onAir(), 1);
        EXPECT_NEAR(t, 0.5, 2 * kBlock);
        EXPECT_NEAR(runUntil(failOver, 5000.0, 2.0, 0), 0.25, 2 * kBlock);
    }
}

TEST(FailOver, ShortLoudSpellsDoNotBringASilentSourceBack) {
    FailOver failOver = liveOverPlaylist();
    ASSERT_GT(runUntil(failOver, 5000.0, 2.0, 0), 0.0);
    ASSERT_GT(runUntil(failOver, 0.0, 2.0, 1), 0.0);
    for (int round = 0; round < 20; ++round) {
        // 0.1 s of sound, 0.1 s of silence: never the 0.25 s it takes.
        for (int b = 0; b < 4; ++b) {
            failOver.observe(0, 5000.0, true, kBlock);
            failOver.observe(1, 0.0, true, kBlock);
            EXPECT_EQ(failOver.decide(), 1);
        }
        for (int b = 0; b < 4; ++b) {
            failOver.observe(0, 0.0, true, kBlock);
            failOver.observe(1, 0.0, true, kBlock);
            EXPECT_EQ(failOver.decide(), 1);
        }
    }
}

TEST(FailOver, AWaitingSourceGoesDownWhenItsDecoderHasNothingAndNoneIsLeft) {
    FailOver failOver({{"music", true, 100.0, 0.5, 0.25}});
    failOver.observe(0, 0.0, true, kBlock);
    EXPECT_EQ(failOver.decide(), 0);
    for (double t = 0.0; t < 0.6; t += kBlock) {
        failOver.observe(0, 0.0, false, kBlock);
        failOver.decide();
    }
    EXPECT_EQ(failOver.onAir(), -1);
    failOver.observe(0, 0.0, true, kBlock);
    EXPECT_EQ(failOver.decide(), 0);
}

TEST(ControlQueue, StepsTakeEffectAtTheNextBlockAndGainsArriveExactlyAfterTheirRamp) {
    Chain chain;
    ControlQueue queue;
    const int post = rowOf("postAmplifier");
    const int multiEnabled = rowOf("multiEnabled");
    ASSERT_GE(post, 0);
    ASSERT_GE(multiEnabled, 0);
    ASSERT_TRUE(queue.push({{post, 2.0}, {multiEnabled, 0.0}}));
    EXPECT_EQ(queue.apply(chain), 2);
    EXPECT_EQ(chain.settings().multiEnabled, 0);
    // The gain moves in even steps of dB, never past its target.
    EXPECT_EQ(chain.settings().postAmplifier, 1.0);
    double last = 1.0;
    int steps = 0;
    while (queue.ramping()) {
        queue.stepRamps(chain);
        const double now = chain.settings().postAmplifier;
        EXPECT_GT(now, last);
        EXPECT_LE(now, 2.0);
        if (queue.ramping()) {
            EXPECT_NEAR(20 * std::log10(now / last), 20 * std::log10(2.0) / kRampChunks, 1e-9);
        }
        last = now;
        ++steps;
    }
    EXPECT_EQ(steps, kRampChunks);
    EXPECT_EQ(chain.settings().postAmplifier, 2.0);
}

TEST(ControlQueue, TheDeliveryGainRampsInDecibelsAndAFullQueueRefusesAll) {
    Chain chain;
    ControlQueue queue;
    int gainRow = -1;
    for (int i = 0; i < kDeliveryParameterCount; ++i)
        if (kDeliveryParameters[i].number == &DeliverySettings::gain) gainRow = kDeliveryRowBase + i;
    ASSERT_TRUE(rampedRow(gainRow));
    ASSERT_TRUE(queue.push({{gainRow, -6.0}}));
    queue.apply(chain);
    queue.stepRamps(chain);
    EXPECT_NEAR(chain.settings().delivery.gain, -6.0 / kRampChunks, 1e-12);
    while (queue.ramping()) queue.stepRamps(chain);
    EXPECT_EQ(chain.settings().delivery.gain, -6.0);

    std::vector<ParameterChange> many(1000, ParameterChange{rowOf("cpuUsage"), 0.5});
    EXPECT_TRUE(queue.push(many));
    EXPECT_FALSE(queue.push(many));  // no room for all: none taken
    EXPECT_EQ(queue.apply(chain), 1000);
}

std::string writeConfig(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(StationConfig, EveryMistakeNamesTheLineAndWhatWasMeant) {
    struct Case {
        const char* text;
        const char* expected;  // part of the message
    };
    const Case cases[] = {
        {"[Source a]\ntype = playlist\n", "a playlist source needs path"},
        {"[Source a]\ntype = radio\n", ":2: type: needs one of live, stream, playlist, pipe, not 'radio'"},
        {"[Source a]\ntype = playlist\npath = x.m3u\nsilense_seconds = 1\n",
         ":4: [Source a] has no key 'silense_seconds' (did you mean 'silence_seconds'?)"},
        {"[Source a]\ntype = playlist\npath = x\nsilence_seconds = forever\n",
         ":4: silence_seconds: needs a number, not 'forever'"},
        {"[Station]\nblock_frames = 10\n[Source a]\ntype = playlist\npath = x\n",
         ":2: block_frames: needs a whole number from 64 to 16384, not '10'"},
        {"[Station]\n", "a station needs at least one [Source NAME] section"},
        {"[Sourec a]\n", ":1: no section [Sourec a] (did you mean [Source]?)"},
        {"rate = 48000\n", ":1: 'rate' is outside any section"},
        {"[Source a]\ntype = playlist\npath = x\n[Icecast main]\nmount = /a.mp3\n",
         "a mount needs password_file or password_env"},
        {"[Source a]\ntype = playlist\npath = x\n[Icecast main]\nmount = a.mp3\npassword_env = P\n",
         "mount: needs a path that starts with '/'"},
        {"[Source a]\ntype = playlist\npath = x\n[Source a]\ntype = playlist\npath = y\n",
         "a second source of that name"},
        {"[Source a]\ntype = playlist\ntype = pipe\npath = x\n", ":3: 'type' is given twice"},
        {"[Station]\nclock = sound-card\n[Source a]\ntype = playlist\npath = x\n",
         "clock = sound-card needs a [Sound card] section"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = writeConfig("station-" + std::to_string(n++) + ".ini", c.text);
        try {
            readStationConfig(path);
            ADD_FAILURE() << "accepted";
        } catch (const CliError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
        }
    }
}

TEST(StationConfig, SourcesKeepTheFilesOrderAndPathsStartAtItsFolder) {
    const std::string path = writeConfig("station-good.ini",
                                         "; a station\n[Station]\nrate = 48000 ; Hz\n"
                                         "[Source studio]\ntype = pipe\npath = /run/studio.pcm\n"
                                         "silence_level_db = -40\n"
                                         "[Source music]\ntype = playlist\npath = music/list.m3u\n"
                                         "[Recording]\nfolder = rec\nsplit_seconds = 600\n");
    const StationConfig config = readStationConfig(path);
    ASSERT_EQ(config.sources.size(), 2u);
    EXPECT_EQ(config.sampleRate, 48000);
    EXPECT_EQ(config.sources[0].name, "studio");
    EXPECT_EQ(config.sources[0].silenceLevelDb, -40.0);
    EXPECT_EQ(config.sources[1].name, "music");
    const std::string folder = path.substr(0, path.rfind('/'));
    EXPECT_EQ(config.sources[1].path, folder + "/music/list.m3u");
    EXPECT_EQ(config.recording.folder, folder + "/rec");
    EXPECT_EQ(config.recording.splitSeconds, 600);
}

TEST(Recording, FilesSplitAtWholeMultiplesOfTheLocalTimeOfDay) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 2027-01-05 14:37:12 UTC.
    const std::int64_t t = 1799159832;
    EXPECT_EQ(recordingName(t), "2027-01-05_14-37-12");
    EXPECT_EQ(recordingName(nextSplit(t, 3600)), "2027-01-05_15-00-00");
    EXPECT_EQ(recordingName(nextSplit(t, 600)), "2027-01-05_14-40-00");
    EXPECT_EQ(nextSplit(nextSplit(t, 3600), 3600) - nextSplit(t, 3600), 3600);
    // A length that does not divide the day still splits at midnight.
    EXPECT_EQ(recordingName(nextSplit(1799191800, 7000)), "2027-01-06_00-00-00");
}

TEST(SampleRing, KeepsOrderAcrossTheWrapAndCountsWhatDidNotFit) {
    SampleRing ring(8);
    std::int16_t out[8];
    std::int16_t next = 0, expected = 0;
    for (int round = 0; round < 50; ++round) {
        std::int16_t in[5];
        for (std::int16_t& v : in) v = next++;
        ASSERT_EQ(ring.write(in, 5), 5u);
        const std::size_t got = ring.read(out, 3 + round % 3);
        for (std::size_t i = 0; i < got; ++i) ASSERT_EQ(out[i], expected++);
        ring.read(out, ring.available());
        expected = next;
    }
    std::int16_t nine[9] = {};
    EXPECT_EQ(ring.write(nine, 9), 8u);
    EXPECT_EQ(ring.lost(), 1u);
}

TEST(ListenerCount, ReadsIcecastsStatusPageForOneMountOrSeveral) {
    struct Case {
        const char* page;
        const char* mount;
        int listeners;
    };
    const Case cases[] = {
        {R"({"icestats":{"source":{"listenurl":"http://h:8000/a.mp3","listeners":3}}})", "/a.mp3", 3},
        {R"({"icestats":{"source":[{"listenurl":"http://h:8000/a.mp3","listeners":3},)"
         R"({"listenurl":"http://h:8000/b.ogg","listeners":7}]}})", "/b.ogg", 7},
        {R"({"icestats":{"source":{"listenurl":"http://h:8000/a.mp3","listeners":3}}})", "/b.ogg", -1},
        {R"({"icestats":{"host":"h"}})", "/a.mp3", -1},
        {"<html>not json</html>", "/a.mp3", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(listenersIn(c.page, c.mount), c.listeners);
    }
}

}  // namespace
}  // namespace aurelune::cli::station
