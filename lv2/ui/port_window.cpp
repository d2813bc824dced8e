#include "lv2/ui/port_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/model/control_model.h"
#include "lv2/port_value.h"
#include "lv2/ui/plugin_strip.h"
#include "settings/parameter_table.h"
#include "ui/dialog_template.h"
#include "ui/meter_bars.h"
#include "ui/settings_controls.h"
#include "ui/window_messages.h"

namespace aurelune::lv2 {

namespace {

// The player's two buttons, which do nothing in a host.
constexpr int kLoadButton = 1020;
constexpr int kSaveButton = 1021;

int rounded(double x) { return static_cast<int>(std::floor(x + 0.5)); }

}  // namespace

PortWindow::PortWindow(Variant variant, WritePort write)
    : ports_(portIndices(variant)), settings_(settingPorts()), write_(std::move(write)),
      outputStage_(static_cast<int>(kDefaultOutputStage)) {
    // The eight band meters show the reduction below the band's target gain,
    // which the compressor holds at 1 and which no port carries.
    for (double& target : meters_.bandTargetGain) target = 1.0;
    caches_.forgetEverything();
    window_ = ws::createDialog(nullptr, ui::kConfigurationDialogId, nullptr, &PortWindow::procedure,
                               reinterpret_cast<std::intptr_t>(this));
    if (window_ == nullptr) return;
    model::setControlVisible(window_, kLoadButton, false);
    model::setControlVisible(window_, kSaveButton, false);
    model::registerDialogTemplate(kPluginStripId, &kPluginStrip);
    strip_ = ws::createDialog(nullptr, kPluginStripId, nullptr, &PortWindow::stripProcedure,
                              reinterpret_cast<std::intptr_t>(this));
    if (strip_ == nullptr) {
        ws::destroyWindow(window_);
        window_ = nullptr;
        return;
    }
    ws::showWindow(window_);
    ws::showWindow(strip_);
}

PortWindow::~PortWindow() {
    if (strip_ != nullptr) ws::destroyWindow(strip_);
    if (window_ != nullptr) ws::destroyWindow(window_);
}

std::intptr_t PortWindow::stripProcedure(ws::Window window, unsigned message, std::uintptr_t first,
                                         std::intptr_t second) {
    if (message == msg::kInitDialog) {
        auto* self = reinterpret_cast<PortWindow*>(second);
        self->strip_ = window;
        self->showStrip();
        return 0;
    }
    if (message != msg::kHScroll && message != msg::kCommand) return 0;
    const auto snapshot = model::windowSnapshot(window);
    if (!snapshot) return 0;
    reinterpret_cast<PortWindow*>(snapshot->parameter)->stripAction(message, first);
    return 0;
}

// Every control of the strip from the values held; the controls' own state
// is the model's, so sending the same again changes nothing on screen.
void PortWindow::showStrip() {
    auto check = [this](int id, bool on) {
        ws::sendItemMessage(strip_, id, msg::kButtonSetCheck, on ? 1 : 0, 0);
    };
    auto slider = [this](int id, int steps, int position) {
        ws::sendItemMessage(strip_, id, msg::kTrackbarSetRangeMin, 0, 0);
        ws::sendItemMessage(strip_, id, msg::kTrackbarSetRangeMax, 0, steps);
        ws::sendItemMessage(strip_, id, msg::kTrackbarSetTicFreq, static_cast<std::uintptr_t>(steps / 10), 0);
        ws::sendItemMessage(strip_, id, msg::kTrackbarSetPos, 1, position);
    };
    check(strip::kEnabledBox, enabled_);
    check(strip::kSteadyLatencyBox, steadyLatency_);
    check(strip::kLimiterBox, limiter_);
    for (int s = 0; s < kOutputStageCount; ++s) check(strip::kStageBox[s], s == outputStage_);
    slider(strip::kCeilingSlider, strip::kCeilingSteps, rounded((ceiling_ + 30.0) * 10.0));
    slider(strip::kGainSlider, strip::kGainSteps, rounded((outputGain_ + 24.0) * 10.0));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBTP", ceiling_);
    ws::setItemText(strip_, strip::kCeilingLabel, text);
    std::snprintf(text, sizeof text, "%+.1f dB", outputGain_);
    ws::setItemText(strip_, strip::kGainLabel, text);
    if (latencyFrames_ >= 0.0)
        std::snprintf(text, sizeof text, "latency %d frames", rounded(latencyFrames_));
    else
        std::snprintf(text, sizeof text, "latency");
    ws::setItemText(strip_, strip::kLatencyText, text);
    const int reduction = std::min(strip::kReductionRange, std::max(0, rounded(reduction_ * 10.0)));
    ws::sendItemMessage(strip_, strip::kReductionMeter, msg::kProgressSetRange32, 0, strip::kReductionRange);
    ws::sendItemMessage(strip_, strip::kReductionMeter, msg::kProgressSetPos,
                        static_cast<std::uintptr_t>(reduction), 0);
}

void PortWindow::writeStripPort(std::uint32_t port, float value) { write_(port, value); }

// A user action on the strip: the control's own port, and only that one.
void PortWindow::stripAction(unsigned message, std::uintptr_t first) {
    if (message == msg::kHScroll) {
        const int c = static_cast<int>(ws::sendItemMessage(strip_, strip::kCeilingSlider, msg::kTrackbarGetPos, 0, 0));
        const int g = static_cast<int>(ws::sendItemMessage(strip_, strip::kGainSlider, msg::kTrackbarGetPos, 0, 0));
        const double ceiling = -30.0 + c * 0.1, gain = -24.0 + g * 0.1;
        if (c != rounded((ceiling_ + 30.0) * 10.0)) {
            ceiling_ = ceiling;
            writeStripPort(ports_.firstDeliveryControl + kCeiling, static_cast<float>(ceiling));
        }
        if (g != rounded((outputGain_ + 24.0) * 10.0)) {
            outputGain_ = gain;
            writeStripPort(ports_.firstDeliveryControl + kOutputGain, static_cast<float>(gain));
        }
        showStrip();
        return;
    }
    const int id = static_cast<int>(first & 0xFFFFu);
    auto checked = [this](int box) {
        return ws::sendItemMessage(strip_, box, msg::kButtonGetCheck, 0, 0) == 1;
    };
    if (id == strip::kEnabledBox) {
        enabled_ = checked(id);
        writeStripPort(ports_.firstPluginControl + kEnabled, enabled_ ? 1.0f : 0.0f);
    } else if (id == strip::kSteadyLatencyBox) {
        steadyLatency_ = checked(id);
        writeStripPort(ports_.firstPluginControl + kSteadyLatency, steadyLatency_ ? 1.0f : 0.0f);
    } else if (id == strip::kLimiterBox) {
        limiter_ = checked(id);
        writeStripPort(ports_.firstDeliveryControl + kLimiter, limiter_ ? 1.0f : 0.0f);
    } else {
        for (int s = 0; s < kOutputStageCount; ++s) {
            if (id != strip::kStageBox[s]) continue;
            // One choice: a click on the stage in force leaves it in force.
            if (s != outputStage_) {
                outputStage_ = s;
                writeStripPort(ports_.outputStage, static_cast<float>(s));
            }
        }
    }
    showStrip();
}

std::intptr_t PortWindow::procedure(ws::Window window, unsigned message, std::uintptr_t,
                                    std::intptr_t second) {
    if (message == msg::kInitDialog) {
        auto* self = reinterpret_cast<PortWindow*>(second);
        self->window_ = window;
        self->showRecord();
        return 0;
    }
    if (message != msg::kHScroll && message != msg::kVScroll && message != msg::kCommand) return 0;
    const auto snapshot = model::windowSnapshot(window);
    if (!snapshot) return 0;
    reinterpret_cast<PortWindow*>(snapshot->parameter)->userAction();
    return 0;
}

void PortWindow::showRecord() {
    showSettings(window_, record_, caches_.shownValues);
    readControls(window_, readBack_);
}

void PortWindow::userAction() {
    ProcessorSettings now;
    readControls(window_, now);
    for (std::size_t i = 0; i < settings_.size(); ++i) {
        const Parameter& parameter = *settings_[i].parameter;
        const double value = parameterValue(now, parameter);
        if (value == parameterValue(readBack_, parameter)) continue;
        setParameterValue(record_, parameter, value);
        write_(ports_.firstParameter + static_cast<std::uint32_t>(i),
               static_cast<float>(settings_[i].fromRecord(value)));
    }
    showRecord();
}

void PortWindow::portEvent(std::uint32_t port, float value) {
    if (window_ == nullptr) return;
    if (port == ports_.outputStage || port == ports_.latency || port == ports_.limiterReduction ||
        (port >= ports_.firstPluginControl && port < ports_.firstPluginControl + kPluginControlCount) ||
        (port >= ports_.firstDeliveryControl && port < ports_.firstDeliveryControl + kDeliveryControlCount)) {
        if (value != value) return;  // a non-number shows nothing new
        const double v = value;
        if (port == ports_.outputStage) {
            outputStage_ = v >= 1.5 ? 2 : (v >= 0.5 ? 1 : 0);
        } else if (port == ports_.latency) {
            latencyFrames_ = v;
        } else if (port == ports_.limiterReduction) {
            reduction_ = v;
        } else if (port == ports_.firstPluginControl + kEnabled) {
            enabled_ = v >= 0.5;
        } else if (port == ports_.firstPluginControl + kSteadyLatency) {
            steadyLatency_ = v >= 0.5;
        } else if (port == ports_.firstDeliveryControl + kLimiter) {
            limiter_ = v >= 0.5;
        } else {
            const DeliveryControlPort& d = deliveryControls()[port - ports_.firstDeliveryControl];
            (port == ports_.firstDeliveryControl + kCeiling ? ceiling_ : outputGain_) =
                std::min(d.maximum, std::max(d.minimum, v));
        }
        showStrip();
        return;
    }
    if (port >= ports_.firstParameter && port < ports_.firstMeter) {
        const SettingPort& setting = settings_[port - ports_.firstParameter];
        setParameterValue(record_, *setting.parameter,
                          setting.toRecord(settingFromPort(value, setting)));
        showRecord();
        return;
    }
    if (port < ports_.firstMeter || port >= ports_.latency) return;
    const double v = value;
    const int meter = static_cast<int>(port - ports_.firstMeter);
    switch (meter) {
        case kInputPeakLeft: meters_.inputPeak[0] = v; break;
        case kInputPeakRight: meters_.inputPeak[1] = v; break;
        case kOutputPeakLeft: meters_.outputPeak[0] = v; break;
        case kOutputPeakRight: meters_.outputPeak[1] = v; break;
        case kSingleGain: meters_.singleGain = v; break;
        case kInputPhaseCancellation: meters_.stereo.inputPhaseCancellation = v; break;
        case kProcessedPhaseCancellation: meters_.stereo.processedPhaseCancellation = v; break;
        case kInputLevelDifference: meters_.stereo.inputLevelDifference = v; break;
        case kProcessedLevelDifference: meters_.stereo.processedLevelDifference = v; break;
        default: {
            const int band = 1 + (meter - kFirstBandGain) / 2;
            ChannelGains& gains = meters_.bandGain[band];
            ((meter - kFirstBandGain) % 2 == 0 ? gains.left : gains.right) = v;
            break;
        }
    }
    showMeters(meters_, record_, window_, caches_);
}

}  // namespace aurelune::lv2
