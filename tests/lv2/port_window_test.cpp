// The plug-in window bound to its ports, driven through the control model as
// a user would (no Qt, no host): what the host sends shows on the controls
// and meters, and what the user does reaches the host as port writes - only
// the port of the control that moved, with the value the player's window
// gives that position.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "lv2/port_layout.h"
#include "lv2/setting_ports.h"
#include "lv2/ui/plugin_strip.h"
#include "lv2/ui/port_window.h"
#include "platform/model/control_model.h"
#include "ui/control_map.h"
#include "ui/dialog_template.h"
#include "ui/window_system.h"

namespace aurelune::lv2 {
namespace {

using Writes = std::vector<std::pair<std::uint32_t, float>>;

struct Fixture {
    explicit Fixture(Variant variant = Variant::stereo)
        : ports(portIndices(variant)),
          window(variant, [this](std::uint32_t port, float value) { writes.emplace_back(port, value); }) {}

    // The port of the setting whose field is `member` ("preAmplifier").
    std::uint32_t port(const char* member) const {
        const auto& list = settingPorts();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (std::string(list[i].parameter->member) == member)
                return ports.firstParameter + static_cast<std::uint32_t>(i);
        ADD_FAILURE() << "no setting " << member;
        return 0;
    }
    model::ControlSnapshot control(int id) const { return *model::controlSnapshot(window.window(), id); }

    PortIndices ports;
    Writes writes;
    PortWindow window;
};

TEST(PortWindow, TheHostsValuesShowOnTheControls) {
    Fixture f;
    ASSERT_NE(f.window.window(), nullptr);
    // At the chain's defaults before the host says anything.
    EXPECT_EQ(f.control(controls::kPreAmplifierSlider).position, 100);
    EXPECT_EQ(f.control(controls::kPreAmplifierLabel).text, "1.00");

    struct Case {
        const char* member;
        float value;  // as the port holds it
        int id;       // the control that shows it
        int position;
        const char* label;  // nullptr: the control has no label of its own
        int labelId;
    };
    const Case cases[] = {
        {"preAmplifier", 2.5f, controls::kPreAmplifierSlider, 250, "2.50", controls::kPreAmplifierLabel},
        {"postAmplifier", 0.5f, controls::kPostAmplifierSlider, 50, "0.50", controls::kPostAmplifierLabel},
        // Vertical sliders: the largest value at the top, position 0.
        {"singleMaximumVolume", 4.0f, controls::kSingleMaximumVolumeSlider, 600, "4.00",
         controls::kSingleMaximumVolumeLabel},
        // A decay speed's port holds the window's percentage, 101 - D.
        {"bandDecaySpeed[3]", 50.0f, controls::kBandDecaySlider[2], 50, " 50%", controls::kBandDecayLabel[2]},
        {"cpuUsage", 0.25f, controls::kCpuUsageSlider, 75, nullptr, 0},
    };
    for (const Case& c : cases) {
        f.window.portEvent(f.port(c.member), c.value);
        EXPECT_EQ(f.control(c.id).position, c.position) << c.member;
        if (c.label != nullptr) {
            EXPECT_EQ(f.control(c.labelId).text, c.label) << c.member;
        }
    }
    f.window.portEvent(f.port("stereoEnabled"), 0.0f);
    EXPECT_EQ(f.control(controls::kStereoEnabledBox).checkState, 0);
    f.window.portEvent(f.port("stereoEnabled"), 1.0f);
    EXPECT_EQ(f.control(controls::kStereoEnabledBox).checkState, 1);
    // Nothing the host says is sent back.
    EXPECT_TRUE(f.writes.empty());
}

TEST(PortWindow, EveryControlWritesItsOwnPortAndNoOther) {
    Fixture f;
    std::map<std::uint32_t, int> writtenBy;  // port -> control id
    for (const ui::ControlTemplate& t : ui::kDialogControls) {
        if (t.id == ui::kNoControlId) continue;
        f.writes.clear();
        const model::ControlSnapshot before = f.control(t.id);
        switch (t.kind) {
            case ui::ControlKind::SliderHorizontal:
            case ui::ControlKind::SliderVertical: {
                const int to = before.position < before.rangeMax ? before.position + 1 : before.position - 1;
                ASSERT_TRUE(model::moveSlider(f.window.window(), t.id, to)) << t.id;
                model::scrollSlider(f.window.window(), t.id, model::ScrollCode::EndTrack);
                break;
            }
            case ui::ControlKind::CheckBox:
                ASSERT_TRUE(model::clickCheckBox(f.window.window(), t.id)) << t.id;
                break;
            case ui::ControlKind::PushButton:
                // "LOAD..." and "SAVE..." belong to the player's settings file.
                model::clickPushButton(f.window.window(), t.id);
                EXPECT_TRUE(f.writes.empty()) << t.id;
                continue;
            default: continue;
        }
        ASSERT_EQ(f.writes.size(), 1u) << "control " << t.id;
        const std::uint32_t port = f.writes[0].first;
        EXPECT_TRUE(writtenBy.emplace(port, t.id).second)
            << "controls " << writtenBy[port] << " and " << t.id << " both write port " << port;
    }
    // The window's 35 sliders and 8 boxes reach all 43 settings.
    EXPECT_EQ(writtenBy.size(), settingPorts().size());
    for (const auto& [port, id] : writtenBy) {
        EXPECT_GE(port, f.ports.firstParameter) << id;
        EXPECT_LT(port, f.ports.firstMeter) << id;
    }
}

TEST(PortWindow, AUserActionWritesTheWindowsValue) {
    struct Case {
        const char* member;
        int id;
        int position;
        float value;
    };
    const Case cases[] = {
        {"preAmplifier", controls::kPreAmplifierSlider, 300, 3.0f},
        {"postAmplifier", controls::kPostAmplifierSlider, 0, 0.0f},
        // Vertical: 1000 - position, in hundredths of a thousand sample units.
        {"bandMaximumVolume[1]", controls::kBandMaximumVolumeSlider[0], 500, 5000.0f},
        {"bandDecaySpeed[8]", controls::kBandDecaySlider[7], 10, 90.0f},
        {"extraPhaseShift", controls::kExtraPhaseShiftSlider, 150, 0.5f},
        {"cpuUsage", controls::kCpuUsageSlider, 100, 0.0f},
    };
    for (Variant variant : {Variant::stereo, Variant::mono}) {
        for (const Case& c : cases) {
            Fixture f(variant);
            ASSERT_TRUE(model::moveSlider(f.window.window(), c.id, c.position, model::ScrollCode::ThumbTrack));
            ASSERT_EQ(f.writes.size(), 1u) << c.member;
            EXPECT_EQ(f.writes[0].first, f.port(c.member)) << c.member;
            EXPECT_FLOAT_EQ(f.writes[0].second, c.value) << c.member;
        }
    }
    // An attack speed moves on the window's cube-law scale: the top stands
    // for the cap, 0.999999.
    Fixture f;
    ASSERT_TRUE(model::moveSlider(f.window.window(), controls::kSingleAttackSlider, 0));
    ASSERT_EQ(f.writes.size(), 1u);
    EXPECT_EQ(f.writes[0].first, f.port("singleAttackSpeed"));
    EXPECT_FLOAT_EQ(f.writes[0].second, 0.999999f);
    // The box toggles its switch.
    f.writes.clear();
    ASSERT_TRUE(model::clickCheckBox(f.window.window(), controls::kMultiDifferenceBox));
    EXPECT_EQ(f.writes, (Writes{{f.port("multiDifference"), 1.0f}}));
}

TEST(PortWindow, MeterOutputsMoveTheBars) {
    Fixture f;
    const std::uint32_t m = f.ports.firstMeter;
    struct Case {
        std::uint32_t port;
        float value;
        int id;
        int position;
        int rangeMax;
    };
    const Case cases[] = {
        {m + kInputPeakLeft, 16384.0f, 1038, 164, 327},
        {m + kOutputPeakRight, 32767.0f, 1077, 328, 327},  // past its range: shown full
        {m + kFirstBandGain + 2 * 2 + 1, 0.57f, controls::kBandRightMeter[2], 57, 100},
        {m + kSingleGain, 1.5f, 1019, 150, 200},  // of the maximum volume, 2
        {m + kProcessedPhaseCancellation, 0.25f, 1067, 25, 100},
    };
    for (const Case& c : cases) {
        f.window.portEvent(c.port, c.value);
        const model::ControlSnapshot bar = f.control(c.id);
        EXPECT_EQ(bar.rangeMax, c.rangeMax) << c.id;
        EXPECT_EQ(bar.position, std::min(c.position, c.rangeMax)) << c.id;
    }
    // Ports with no control: audio, the output stage, the latency.
    for (std::uint32_t port : {0u, f.ports.outputStage, f.ports.latency, f.ports.count})
        f.window.portEvent(port, 1.0f);
    EXPECT_TRUE(f.writes.empty());
}


model::ControlSnapshot stripControl(const Fixture& f, int id) { return *model::controlSnapshot(f.window.strip(), id); }

TEST(PortWindow, TheStripsControlsWriteTheirOwnPortsAndNoOther) {
    // Each control of the strip writes the one port it stands for, with the
    // value its new state stands for; a click on the output stage in force
    // writes nothing (the three boxes are one choice).
    for (Variant variant : {Variant::stereo, Variant::mono}) {
        Fixture f(variant);
        ASSERT_NE(f.window.strip(), nullptr);
        const ws::Window strip = f.window.strip();
        struct Case {
            const char* what;
            bool (*act)(ws::Window);
            std::uint32_t port;
            float value;
        };
        const std::uint32_t plugin = f.ports.firstPluginControl, delivery = f.ports.firstDeliveryControl;
        const Case cases[] = {
            {"bypass", [](ws::Window w) { return model::clickCheckBox(w, strip::kEnabledBox); }, plugin + kEnabled, 0.0f},
            {"steady latency", [](ws::Window w) { return model::clickCheckBox(w, strip::kSteadyLatencyBox); },
             plugin + kSteadyLatency, 0.0f},
            {"limiter", [](ws::Window w) { return model::clickCheckBox(w, strip::kLimiterBox); }, delivery + kLimiter, 1.0f},
            {"ceiling", [](ws::Window w) { return model::moveSlider(w, strip::kCeilingSlider, 250); },
             delivery + kCeiling, -5.0f},
            {"output gain", [](ws::Window w) { return model::moveSlider(w, strip::kGainSlider, 300); },
             delivery + kOutputGain, 6.0f},
            {"16-bit stage", [](ws::Window w) { return model::clickCheckBox(w, strip::kStageBox[0]); },
             f.ports.outputStage, 0.0f},
        };
        for (const Case& c : cases) {
            f.writes.clear();
            ASSERT_TRUE(c.act(strip)) << c.what;
            ASSERT_EQ(f.writes.size(), 1u) << c.what;
            EXPECT_EQ(f.writes[0].first, c.port) << c.what;
            EXPECT_FLOAT_EQ(f.writes[0].second, c.value) << c.what;
        }
        // The 16-bit stage is in force now: its box alone is checked, and a
        // second click leaves it so and writes nothing.
        f.writes.clear();
        ASSERT_TRUE(model::clickCheckBox(strip, strip::kStageBox[0]));
        EXPECT_TRUE(f.writes.empty());
        EXPECT_EQ(stripControl(f, strip::kStageBox[0]).checkState, 1);
        EXPECT_EQ(stripControl(f, strip::kStageBox[2]).checkState, 0);
        EXPECT_EQ(stripControl(f, strip::kCeilingLabel).text, "-5.0 dBTP");
        EXPECT_EQ(stripControl(f, strip::kGainLabel).text, "+6.0 dB");
    }
}

TEST(PortWindow, TheHostsValuesShowOnTheStrip) {
    Fixture f;
    ASSERT_NE(f.window.strip(), nullptr);
    // The defaults before the host says anything: on, steady, no limiter,
    // -1 dBTP, 0 dB, float.
    EXPECT_EQ(stripControl(f, strip::kEnabledBox).checkState, 1);
    EXPECT_EQ(stripControl(f, strip::kSteadyLatencyBox).checkState, 1);
    EXPECT_EQ(stripControl(f, strip::kLimiterBox).checkState, 0);
    EXPECT_EQ(stripControl(f, strip::kCeilingSlider).position, 290);
    EXPECT_EQ(stripControl(f, strip::kGainSlider).position, 240);
    EXPECT_EQ(stripControl(f, strip::kStageBox[2]).checkState, 1);

    const std::uint32_t delivery = f.ports.firstDeliveryControl;
    f.window.portEvent(f.ports.firstPluginControl + kEnabled, 0.0f);
    f.window.portEvent(delivery + kLimiter, 1.0f);
    f.window.portEvent(delivery + kCeiling, -3.0f);
    f.window.portEvent(delivery + kOutputGain, 1e30f);  // limited to +24
    f.window.portEvent(f.ports.outputStage, 1.0f);
    f.window.portEvent(f.ports.latency, 4207.0f);
    f.window.portEvent(f.ports.limiterReduction, 3.5f);
    EXPECT_EQ(stripControl(f, strip::kEnabledBox).checkState, 0);
    EXPECT_EQ(stripControl(f, strip::kLimiterBox).checkState, 1);
    EXPECT_EQ(stripControl(f, strip::kCeilingSlider).position, 270);
    EXPECT_EQ(stripControl(f, strip::kCeilingLabel).text, "-3.0 dBTP");
    EXPECT_EQ(stripControl(f, strip::kGainSlider).position, 480);
    EXPECT_EQ(stripControl(f, strip::kGainLabel).text, "+24.0 dB");
    EXPECT_EQ(stripControl(f, strip::kStageBox[1]).checkState, 1);
    EXPECT_EQ(stripControl(f, strip::kStageBox[2]).checkState, 0);
    EXPECT_EQ(stripControl(f, strip::kLatencyText).text, "latency 4207 frames");
    EXPECT_EQ(stripControl(f, strip::kReductionMeter).position, 35);
    EXPECT_EQ(stripControl(f, strip::kReductionMeter).rangeMax, 120);
    // Showing what the host said writes nothing back.
    EXPECT_TRUE(f.writes.empty());
}

TEST(PortWindow, LoadAndSaveAreNotShownInAHostButStayInThePlayersWindow) {
    // They do nothing in a host (its presets are the host's own), so the LV2
    // window leaves them out; a configuration window made as the player
    // makes it keeps them.
    Fixture f;
    for (int id : {1020, 1021}) EXPECT_FALSE(f.control(id).visible) << id;
    ws::Window player = ws::createDialog(nullptr, ui::kConfigurationDialogId, nullptr, nullptr, 0);
    ASSERT_NE(player, nullptr);
    for (int id : {1020, 1021}) EXPECT_TRUE(model::controlSnapshot(player, id)->visible) << id;
    ws::destroyWindow(player);
}

}  // namespace
}  // namespace aurelune::lv2
