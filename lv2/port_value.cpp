#include "lv2/port_value.h"

#include <charconv>
#include <cmath>

namespace aurelune::lv2 {

namespace {

double asWrittenDecimal(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

}  // namespace

double settingFromPort(float port, const SettingPort& parameter) {
    if (std::isnan(port)) return parameter.defaultValue;
    if (port == static_cast<float>(parameter.defaultValue)) return parameter.defaultValue;
    double v = asWrittenDecimal(port);
    if (v < parameter.minimum) v = parameter.minimum;
    if (v > parameter.maximum) v = parameter.maximum;
    switch (parameter.kind) {
        case SettingPortKind::toggle: return v > 0.0 ? 1.0 : 0.0;
        case SettingPortKind::integer: return std::floor(v + 0.5);  // ranges start at 0 or 1
        case SettingPortKind::number: break;
    }
    return v;
}

}  // namespace aurelune::lv2
