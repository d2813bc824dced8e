#pragma once
// The LV2 window's strip of the plug-in's own controls, under the player's
// configuration window: the bypass, steady latency and the latency reported,
// the delivery stage (the true-peak limiter's switch, its ceiling, the output
// gain and the limiter's gain-reduction meter) and the output stage. A dialog
// template of its own (id 201) in the player's dialog units and font, laid
// out by the same control model and Qt view as the configuration window,
// which stays exactly the player's.
//
// Scales: the ceiling slider runs 0 ... 300 for -30.0 ... 0.0 dBTP, the gain
// slider 0 ... 480 for -24.0 ... +24.0 dB (a position a tenth of a dB); the
// gain-reduction meter 0 ... 120 for 0 ... 12 dB (full beyond). The three
// output-stage boxes act as one choice.

#include <cstddef>

#include "ui/dialog_template.h"

namespace aurelune::lv2 {

constexpr int kPluginStripId = 201;

namespace strip {
constexpr int kEnabledBox = 2001;
constexpr int kSteadyLatencyBox = 2002;
constexpr int kLatencyText = 2003;
constexpr int kLimiterBox = 2010;
constexpr int kReductionMeter = 2011;
constexpr int kCeilingSlider = 2012;
constexpr int kCeilingLabel = 2013;
constexpr int kGainSlider = 2014;
constexpr int kGainLabel = 2015;
constexpr int kStageBox[3] = {2020, 2021, 2022};  // OutputStage 0, 1, 2

constexpr int kCeilingSteps = 300;     // -30.0 ... 0.0 dBTP
constexpr int kGainSteps = 480;        // -24.0 ... +24.0 dB
constexpr int kReductionRange = 120;   // 0 ... 12.0 dB
}  // namespace strip

inline constexpr ui::DialogFrame kPluginStripFrame = ui::makeDialogFrame(
    ui::DialogFrameKind::ToolWindow, kPluginStripId, 0, 0, 320, 56, "Aurelune", 8, "MS Sans Serif");

inline constexpr ui::ControlTemplate kPluginStripControls[] = {
    {ui::ControlKind::GroupBox, ui::kNoControlId, 3, 0, 92, 54, "Plug-in", true, true, false},
    {ui::ControlKind::CheckBox, strip::kEnabledBox, 9, 10, 40, 10, "ON", true, true, false},
    {ui::ControlKind::CheckBox, strip::kSteadyLatencyBox, 9, 23, 82, 10, "STEADY LATENCY", true, true, false},
    {ui::ControlKind::StaticLeft, strip::kLatencyText, 9, 39, 82, 8, "latency", true, true, false},
    {ui::ControlKind::GroupBox, ui::kNoControlId, 98, 0, 160, 54, "Delivery", true, true, false},
    {ui::ControlKind::CheckBox, strip::kLimiterBox, 104, 10, 72, 10, "TRUE PEAK LIMIT", true, true, false},
    {ui::ControlKind::MeterHorizontal, strip::kReductionMeter, 180, 11, 74, 8, "", true, true, false},
    {ui::ControlKind::CaptionText, ui::kNoControlId, 100, 26, 28, 8, "ceiling", true, false, false},
    {ui::ControlKind::SliderHorizontal, strip::kCeilingSlider, 128, 21, 92, 16, "", true, true, false},
    {ui::ControlKind::ValueLabel, strip::kCeilingLabel, 220, 26, 36, 8, "-1.0 dBTP", true, true, false},
    {ui::ControlKind::CaptionText, ui::kNoControlId, 100, 41, 28, 8, "gain", true, false, false},
    {ui::ControlKind::SliderHorizontal, strip::kGainSlider, 128, 36, 92, 16, "", true, true, false},
    {ui::ControlKind::ValueLabel, strip::kGainLabel, 220, 41, 36, 8, "+0.0 dB", true, true, false},
    {ui::ControlKind::GroupBox, ui::kNoControlId, 261, 0, 56, 54, "Output", true, true, false},
    {ui::ControlKind::CheckBox, strip::kStageBox[0], 266, 10, 48, 10, "16 BIT", true, true, false},
    {ui::ControlKind::CheckBox, strip::kStageBox[1], 266, 23, 48, 10, "CLIPPED", true, true, false},
    {ui::ControlKind::CheckBox, strip::kStageBox[2], 266, 36, 48, 10, "FLOAT", true, true, false},
};

inline constexpr ui::DialogTemplate kPluginStrip{
    &kPluginStripFrame, kPluginStripControls, sizeof(kPluginStripControls) / sizeof(kPluginStripControls[0])};

}  // namespace aurelune::lv2
