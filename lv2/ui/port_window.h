#pragma once
// The configuration window of the plug-in's own UI, bound to the plug-in's
// ports instead of a chain: one window of the in-memory control model
// (platform/model) with the window's controls and 25 meters, and a dialog
// procedure that speaks to the host only through port values.
//
//   host --port_event(control input)--> record --> sliders, labels, boxes
//   host --port_event(meter output)---> meter values --> progress bars
//   user moves a slider / clicks a box --> the control's setting --> write(port, value)
//
// The controls show and read values with the player window's own scales
// (ui/settings_controls.h), so a slider stands where it stands in the player
// for the same setting. A user action writes only the ports whose setting the
// action changed: the other controls' positions do not all read back as the
// exact values the host holds (an attack speed of 1.5e-05 has no slider
// position of its own), and a host must not see them move.
//
// Under it a second model window, the strip of the plug-in's own ports
// (lv2/ui/plugin_strip.h): bypass, steady latency, the delivery stage and the
// output stage, each control writing its own port. The player's "LOAD..." and
// "SAVE..." do nothing in a host, so the LV2 window does not show them.
//
// No Qt here: a view (lv2/ui/qt_plugin_window.h) draws the model windows, and
// tests drive it through the model's user actions. Lives on the host's UI
// thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/chain.h"
#include "lv2/port_layout.h"
#include "lv2/setting_ports.h"
#include "settings/processor_settings.h"
#include "ui/window_caches.h"
#include "ui/window_system.h"

namespace aurelune::lv2 {

class PortWindow {
public:
    // Sends one control input's new value to the host (LV2 write_function,
    // float protocol).
    using WritePort = std::function<void(std::uint32_t port, float value)>;

    // Opens the model window, every control at the chain's default.
    PortWindow(Variant variant, WritePort write);
    ~PortWindow();
    PortWindow(const PortWindow&) = delete;
    PortWindow& operator=(const PortWindow&) = delete;

    // The model window (null if it could not be opened).
    ws::Window window() const { return window_; }
    // The strip of the plug-in's own controls under it (lv2/ui/plugin_strip.h).
    ws::Window strip() const { return strip_; }

    // A port's value as the host has it: a setting is shown on its control,
    // a meter output on its bar, the plug-in's own controls, the latency and
    // the limiter's gain reduction on the strip; audio ports have nothing.
    void portEvent(std::uint32_t port, float value);

private:
    static std::intptr_t procedure(ws::Window window, unsigned message, std::uintptr_t first,
                                   std::intptr_t second);
    static std::intptr_t stripProcedure(ws::Window window, unsigned message, std::uintptr_t first,
                                        std::intptr_t second);
    void showRecord();
    void userAction();
    void showStrip();
    void stripAction(unsigned message, std::uintptr_t first);
    void writeStripPort(std::uint32_t port, float value);

    const PortIndices ports_;
    const std::vector<SettingPort>& settings_;
    const WritePort write_;
    ProcessorSettings record_;    // the settings as the host last told them, or the user set them
    ProcessorSettings readBack_;  // what the controls read as since they last showed record_
    MeterValues meters_{};
    WindowCaches caches_;
    ws::Window window_ = nullptr;

    // The strip's ports as the host last told them or the user set them.
    bool enabled_ = true;
    bool steadyLatency_ = true;
    bool limiter_ = false;
    double ceiling_ = -1.0;    // dBTP
    double outputGain_ = 0.0;  // dB
    int outputStage_;          // OutputStage
    double latencyFrames_ = -1.0;  // none reported yet
    double reduction_ = 0.0;       // dB
    ws::Window strip_ = nullptr;
};

}  // namespace aurelune::lv2
