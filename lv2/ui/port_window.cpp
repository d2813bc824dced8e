#include "lv2/ui/port_window.h"

#include <utility>

#include "platform/model/control_model.h"
#include "lv2/port_value.h"
#include "settings/parameter_table.h"
#include "ui/dialog_template.h"
#include "ui/meter_bars.h"
#include "ui/settings_controls.h"
#include "ui/window_messages.h"

namespace aurelune::lv2 {

PortWindow::PortWindow(Variant variant, WritePort write)
    : ports_(portIndices(variant)), settings_(settingPorts()), write_(std::move(write)) {
    // The eight band meters show the reduction below the band's target gain,
    // which the compressor holds at 1 and which no port carries.
    for (double& target : meters_.bandTargetGain) target = 1.0;
    caches_.forgetEverything();
    window_ = ws::createDialog(nullptr, ui::kConfigurationDialogId, nullptr, &PortWindow::procedure,
                               reinterpret_cast<std::intptr_t>(this));
    if (window_ != nullptr) ws::showWindow(window_);
}

PortWindow::~PortWindow() {
    if (window_ != nullptr) ws::destroyWindow(window_);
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
