// The configuration window as the "DISPLAY ON" module opens it, driven
// through the in-memory control model: what the controls show, what a slider
// movement does to the parameters and the settings file, and what the meters
// receive.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/chain.h"
#include "host/module_entries.h"
#include "host/modify_samples.h"
#include "host/process_state.h"
#include "platform/model/control_model.h"
#include "processors/singleband_compressor.h"
#include "settings/processor_settings.h"
#include "ui/meter_display.h"
#include "ui/window_messages.h"

namespace aurelune {
namespace {

namespace fs = std::filesystem;

// Gives each test a restarted player, its own settings folder and, once open() is called, one
// window. A test that closes the window itself must set window_ to null, or TearDown quits a
// second time.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        restartPlayerForTesting();
        // The process id and test name keep test processes running side by side out of one
        // another's folder.
        folder_ = fs::temp_directory_path() /
                  ("aurelune-window-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (window_) quitWithWindow(&pluginModules[0]);
        fs::remove_all(folder_);
    }

    // ASSERT needs a void function, so a failed start is only recorded here and null comes back.
    ws::Window open() {
        EXPECT_EQ(initWithWindow(&pluginModules[0]), 0);
        const auto windows = model::openWindows();
        EXPECT_EQ(windows.size(), 1u);
        window_ = windows.empty() ? nullptr : windows.front();
        return window_;
    }
    // A missing control fails the test but yields a default snapshot, so the remaining checks
    // still run.
    model::ControlSnapshot control(int id) const {
        auto c = model::controlSnapshot(window_, id);
        EXPECT_TRUE(c.has_value()) << id;
        return c.value_or(model::ControlSnapshot{});
    }
    int position(int id) const { return control(id).position; }
    std::string text(int id) const { return control(id).text; }
    std::string settingsText() const {
        std::ifstream in(folder_ / "tonalith.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A drag step that leaves the slider where it was: every control is read back.
    void nudge() { model::moveSlider(window_, 1010, position(1010)); }

    fs::path folder_;
    ws::Window window_ = nullptr;
};

TEST_F(WindowTest, OpensShowingTheDefaults) {
    open();
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(configurationWindow.load(), window_);
    EXPECT_TRUE(model::windowSnapshot(window_)->visible);

    struct Slider { int id, rangeMax, tick, position; const char* label; int labelId; };
    // Positions are rounded and labels truncated from the same setting. On an inverted slider 7.98
    // of 10 sits at 100 * (10 - 7.98) = 202; the maximum value 25000 becomes 76.296, which gives
    // position 2370 and label 76.29. A position of -1 is not checked, and a null label means there
    // is none to compare.
    const Slider sliders[] = {
        {1001, 1000, 100, 202, "7.98", 1022}, {1007, 1000, 100, 895, "1.05", 1059},
        {1033, 1000, 100, 800, "2.00", 1060}, {1040, 10000, 1000, 2370, "76.29", 1063},
        {1041, 10000, 1000, 3969, ".000015", 1065}, {1075, 10000, 1000, -1, ".00001", 1085},
        {1081, 10000, 1000, -1, ".00009", 1089}, {1084, 10000, 1000, -1, ".00002", 1092},
        {1042, 100, 100, 24, " 76%", 1066}, {1101, 100, 100, 24, " 76%", 1108},
        {1010, 1000, 100, 100, "1.00", 1061}, {1011, 1000, 100, 100, "1.00", 1062},
        {1032, 1000, 100, 0, "0.00", 1109}, {1111, 1000, 100, 100, "1.00", 1112},
        {1037, 200, 100, 100, "0  ", 1113}, {1071, 200, 100, 100, "0  ", 1119},
        {1110, 100, 100, 0, nullptr, 0},
    };
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.id);
        const auto c = control(s.id);
        EXPECT_EQ(c.rangeMin, 0);
        EXPECT_EQ(c.rangeMax, s.rangeMax);
        EXPECT_EQ(c.tickFrequency, s.tick);
        if (s.position >= 0) {
            EXPECT_EQ(c.position, s.position);
        }
        if (s.label) {
            EXPECT_EQ(text(s.labelId), s.label);
        }
    }
    // In band order, on the consecutive ids 1085 to 1092. These truncate too: band 3's
    // 0.0000533333 shows as .00005.
    const std::vector<std::string> bandAttackLabels = {".00001", ".00003", ".00005", ".00007",
                                                       ".00009", ".00005", ".00004", ".00002"};
    for (int b = 0; b < 8; ++b) EXPECT_EQ(text(1085 + b), bandAttackLabels[b]) << b;

    struct Box { int id; int checked; };
    for (const Box& box : {Box{1036, 1}, Box{1044, 1}, Box{1070, 0}, Box{1035, 1}, Box{1073, 0},
                           Box{1034, 1}, Box{1046, 1}, Box{1072, 0}}) {
        EXPECT_EQ(control(box.id).checkState, box.checked) << box.id;
    }
    EXPECT_FALSE(control(1074).visible);
}

// Opening alone must save, since no control is touched here. The file holds the decay as its label
// shows it, 76, while the setting in memory is 25.
TEST_F(WindowTest, OpeningWritesTheSettingsFileWithAllKeys) {
    open();
    const std::string ini = settingsText();
    for (const char* line : {"Pre amplifier=1", "CPU usage=1", "Maximum value=25000", "Attack speed=0.000015",
                             "Decay speed=76", "Attack speed - Band 3=0.0000533333",
                             "Maximum volume - Band 8=1050", "Delay enabled=1", "Mono or stereo only=0"}) {
        // The newline makes the value match to its end: a line ending in 250001 would not pass for
        // 25000.
        EXPECT_NE(ini.find(std::string(line) + "\n"), std::string::npos) << line;
    }
    int keys = 0;
    std::istringstream lines(ini);
    for (std::string l; std::getline(lines, l);) keys += l.find('=') != std::string::npos;
    EXPECT_EQ(keys, 43);
}

// Opening leaves the settings exact; the first scroll reads back every slider, touched or not, and
// stores what its whole position stands for. Position 2370 gives (10000 - 2370) * 0.01 * 327.67 +
// 0.5, truncated to 25001. Attack position 3969 gives t = 39.69 and 1 / t^3 - 0.000001, about
// 0.000014994, so the six-digit label drops from 15 to 14.
TEST_F(WindowTest, TheFirstScrollMovesValuesNoPositionRepresents) {
    open();
    nudge();
    EXPECT_EQ(playerChain().settings().singleMaximumValue.get(), 25001);
    EXPECT_EQ(playerChain().settings().singleAttackSpeed.get(), 1.4993985696086843e-05);
    EXPECT_EQ(text(1065), ".000014");
    EXPECT_EQ(playerChain().settings().bandAttackSpeed[1].get(), 1.9993070646602974e-05);
    // This value and the four after it fall on a slider position, so they survive the round trip
    // unchanged.
    EXPECT_EQ(playerChain().settings().bandMaximumVolume[1].get(), 7980.0);
    EXPECT_EQ(playerChain().settings().bandDecaySpeed[5].get(), 25.0);
    EXPECT_EQ(playerChain().settings().singleDecaySpeed.get(), 25.0);
    EXPECT_EQ(playerChain().settings().preAmplifier.get(), 1.0);
    EXPECT_EQ(playerChain().settings().cpuUsage.get(), 1.0);
    EXPECT_NE(settingsText().find("Maximum value=25001\n"), std::string::npos);
}

// Each move is read, limited and written back, so a slider can settle elsewhere than it was put.
// The cases share one window and run in order; the checks after the loop see the last value each
// setting was given.
TEST_F(WindowTest, SliderEdgeCases) {
    open();
    struct Case { int slider, moveTo, shownAt; int labelId; const char* label; };
    // Position 1000 on slider 1001 would mean 0, is raised to 10 thousandths and shown at 999.
    // Attack position 50 means t = 0.5 and a speed near 8, which is capped and shown at 100.
    // Pre-amplifier 29 is stored as 0.29, but 100 * 0.29 falls just below 29 in binary, so the
    // label shows 28 while the added 0.5 keeps the position at 29.
    const Case cases[] = {
        {1001, 1000, 999, 1022, "0.01"},    // band maximum volume raised to 10
        {1041, 50, 100, 1065, ".999999"},   // attack capped
        {1075, 0, 100, 1085, ".99999"},
        {1042, 43, 42, 1066, " 58%"},       // decay positions 43 ... 45 give one less
        {1042, 44, 43, 1066, " 57%"},
        {1042, 45, 44, 1066, " 56%"},
        {1042, 100, 99, 1066, " 1%"},       // decay limited to 100
        {1010, 29, 29, 1061, "0.28"},       // labels truncate, positions round
        {1037, 0, 0, 1113, "-180"},
        {1037, 100, 100, 1113, "0  "},
        {1071, 200, 200, 1119, "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider * 10000 + c.moveTo);
        model::moveSlider(window_, c.slider, c.moveTo);
        EXPECT_EQ(position(c.slider), c.shownAt);
        EXPECT_EQ(text(c.labelId), c.label);
    }
    EXPECT_EQ(playerChain().settings().singleDecaySpeed.get(), 100.0);
    EXPECT_EQ(playerChain().settings().bandMaximumVolume[1].get(), 10.0);
    EXPECT_EQ(playerChain().settings().bandAttackSpeed[1].get(), 0.999999);
    EXPECT_EQ(playerChain().settings().preAmplifier.get(), 0.29);
    EXPECT_EQ(playerChain().settings().monoOrStereoOnly.get(), 1.0);

    // Elsewhere position p gives D = p + 1.
    for (int p : {42, 43, 44, 45, 46}) {
        // Positions 42 and 43 both give 43: (100 - 43) * 0.01 * 100 comes out just above 57, and
        // truncating the difference from 101 takes one off.
        model::moveSlider(window_, 1093, p);
        EXPECT_EQ(playerChain().settings().bandDecaySpeed[1].get(), (p >= 43 && p <= 45) ? p : p + 1) << p;
    }
}

// A click changes only the box. The next processed block copies it into the settings, and the file
// follows at the next scroll, because saving is part of writing the controls back.
TEST_F(WindowTest, CheckBoxClicksReachTheNextBlockAndTheNextSave) {
    open();
    const std::string before = settingsText();
    model::clickCheckBox(window_, 1070);  // stereo "DIFF"
    EXPECT_EQ(playerChain().settings().stereoDifference.get(), 0);
    std::vector<std::int16_t> block(2 * 8, 0);
    modifySamples(nullptr, block.data(), 8, 16, 2, 44100);
    EXPECT_EQ(playerChain().settings().stereoDifference.get(), 1);
    EXPECT_EQ(settingsText(), before) << "a click alone does not save";
    nudge();
    EXPECT_NE(settingsText().find("[Stereo]\nEnabled=1\nDelay enabled=1\nDifference=1\n"), std::string::npos);
}

TEST_F(WindowTest, NullMessageRereadsAndSaves) {
    open();
    // Removed so that its presence afterwards proves a new save; the value 25001 shows that the
    // sliders were read back too.
    fs::remove(folder_ / "tonalith.ini");
    model::sendMessage(window_, msg::kNull, 0, 0);
    EXPECT_EQ(playerChain().settings().singleMaximumValue.get(), 25001);
    EXPECT_TRUE(fs::exists(folder_ / "tonalith.ini"));
}

TEST_F(WindowTest, ButtonsAndKeysDoNothing) {
    open();
    const std::string before = settingsText();
    model::clickPushButton(window_, 1020);
    model::clickPushButton(window_, 1021);
    model::pressKey(window_, model::DialogKey::Enter);
    model::pressKey(window_, model::DialogKey::Escape);
    EXPECT_EQ(model::openWindows().size(), 1u);
    // This catches even a stray read and save, which would turn Maximum value from 25000 into
    // 25001.
    EXPECT_EQ(settingsText(), before);
}

TEST_F(WindowTest, MetersReceiveRangeThenPositionOnlyWhenTheyMove) {
    open();
    model::clearMessageLogs(window_);
    playerChain().singleband().gain = 2.0;
    // An empty block at "CPU usage" 1 makes the refresh due at once.
    std::int16_t none[2] = {0, 0};
    modifySamples(nullptr, none, 0, 16, 2, 44100);
    const auto log = model::messageLog(window_, 1019);
    // ASSERT, because the indexing below needs both entries. The range goes first since a progress
    // bar limits a new position to its current range; the gain 2.0 appears as 200 in both.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, msg::kProgressSetRange32);
    EXPECT_EQ(log[0].second, 200);
    EXPECT_EQ(log[1].message, msg::kProgressSetPos);
    EXPECT_EQ(log[1].first, 200u);
    EXPECT_EQ(control(1008).position, 100) << "band gains start at 1.0";
    EXPECT_EQ(control(1008).rangeMax, 100);
    EXPECT_EQ(control(1038).rangeMax, 327);

    model::clearMessageLogs(window_);
    modifySamples(nullptr, none, 0, 16, 2, 44100);
    // Nothing changed between the two blocks, so no meter may get a message.
    for (int id : {1038, 1076, 1039, 1077, 1048, 1067, 1068, 1069, 1019, 1008, 1058}) {
        EXPECT_TRUE(model::messageLog(window_, id).empty()) << id;
    }
    EXPECT_EQ(playerChain().meterRefreshAccumulator(), 0.0);
}

TEST_F(WindowTest, QuitStopsReadingTheBoxesAndKeepsTheSwitches) {
    open();
    model::clickCheckBox(window_, 1035);  // singleband "ON" off
    std::vector<std::int16_t> block(2 * 4, 0);
    modifySamples(nullptr, block.data(), 4, 16, 2, 44100);
    EXPECT_EQ(playerChain().settings().singleEnabled.get(), 0);
    quitWithWindow(&pluginModules[0]);
    // Already quit, so TearDown must not do it again.
    window_ = nullptr;
    EXPECT_TRUE(model::openWindows().empty());
    EXPECT_FALSE(windowMode.load());
    modifySamples(nullptr, block.data(), 4, 16, 2, 44100);
    EXPECT_EQ(playerChain().settings().stereoEnabled.get(), 1) << "switches keep their values without a window";
    EXPECT_EQ(playerChain().settings().singleEnabled.get(), 0);
}

}  // namespace
}  // namespace aurelune

namespace aurelune {
namespace {

// The window's thread moves sliders and clicks boxes while the playback
// thread processes blocks and refreshes the meters: no torn values, no data
// races (this test is also run under ThreadSanitizer).
TEST_F(WindowTest, WindowAndPlaybackThreadsMeetWithoutRaces) {
    open();
    std::atomic<bool> done{false};
    std::thread playback([&] {
        std::vector<std::int16_t> block(2 * 576);
        int n = 0;
        while (!done.load()) {
            // The samples stay within -10000 to 9999, inside int16, and shift by one with each
            // block.
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>((i * 131 + n) % 20000 - 10000);
            modifySamples(nullptr, block.data(), 576, 16, 2, 44100);
            ++n;
        }
    });
    for (int step = 0; step < 200; ++step) {
        model::moveSlider(window_, 1010, 50 + step % 100);
        model::moveSlider(window_, 1111, step % 300);
        model::moveSlider(window_, 1081, 2000 + step);
        if (step % 20 == 0) model::clickCheckBox(window_, 1072);
    }
    // The playback lambda refers to locals of this test, so the thread must be joined before they
    // go out of scope.
    done = true;
    playback.join();
    // The last step, 199, puts the slider at 149, so 1.49 is expected. Using the same
    // multiplication as the dialog lets the comparison be exact.
    EXPECT_EQ(playerChain().settings().preAmplifier.get(), (50 + 199 % 100) * 0.01);
}

}  // namespace
}  // namespace aurelune
