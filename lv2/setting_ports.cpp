#include "lv2/setting_ports.h"

#include "lv2/port_layout.h"

#include <lv2/units/units.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace aurelune::lv2 {

namespace {

// "bandAttackSpeed[3]" -> "band_attack_speed_3"
std::string snakeCase(const char* member) {
    std::string s;
    for (const char* c = member; *c != '\0'; ++c) {
        if (std::isupper(static_cast<unsigned char>(*c))) {
            s += '_';
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        } else if (*c == '[') {
            s += '_';
        } else if (*c != ']') {
            s += *c;
        }
    }
    return s;
}

// The table's unit words as LV2 units, where there is one.
const char* unitUri(const char* unit) {
    if (std::strcmp(unit, "factor") == 0) return LV2_UNITS__coef;
    if (std::strcmp(unit, "sample units") == 0) return kSampleUnitUri;
    if (std::strcmp(unit, "half-turns") == 0) return kHalfTurnUri;
    if (std::strcmp(unit, "per value") == 0) return kSharePerValueUri;
    if (std::strcmp(unit, "per frame") == 0) return kSharePerFrameUri;
    if (std::strcmp(unit, "fraction") == 0) return LV2_UNITS__coef;
    if (std::strcmp(unit, "refreshes per block") == 0) return LV2_UNITS__coef;
    return nullptr;
}

std::string sentence(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

// Time constant of a recovery by `share` per step at `stepsPerSecond`, as
// text: "1.13 ms", "756 ms", "11.3 s".
std::string timeConstant(double share, double stepsPerSecond) {
    const double seconds = -1.0 / std::log1p(-share) / stepsPerSecond;
    char text[32];
    if (seconds < 1.0)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1000.0);
    else
        std::snprintf(text, sizeof text, "%.3g s", seconds);
    return text;
}

// Attack speeds a person can pick by the time they take: the gain covers
// about 63 % of the way back in the time constant named. The single-band
// stage steps once a value (two a frame), a band once a frame.
std::vector<ScalePoint> attackScalePoints(const Parameter& p) {
    const bool perValue = std::strcmp(p.unit, "per value") == 0;
    const double steps = (perValue ? 2.0 : 1.0) * 44100.0;
    std::vector<ScalePoint> points;
    for (double share : {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1})
        points.push_back({share, "time constant " + timeConstant(share, steps) + " at 44.1 kHz"});
    points.push_back({p.defaultValue, "default, time constant " + timeConstant(p.defaultValue, steps) +
                                          " at 44.1 kHz"});
    return points;
}

SettingPort portFor(const Parameter& p) {
    SettingPort port{};
    port.parameter = &p;
    port.symbol = snakeCase(p.member);
    port.name = std::string(p.section) + ": " + p.key;
    const std::string where = std::string(" Settings file: [") + p.section + "] " + p.key + ".";
    port.minimum = p.minimum;
    port.maximum = p.maximum;
    port.defaultValue = p.defaultValue;
    port.unit = unitUri(p.unit);
    port.logarithmic = p.minimum > 0.0 && p.maximum / p.minimum >= 100.0 &&
                       p.kind == ParameterKind::Number;
    port.inPresets = true;
    if (p.scale == ParameterScale::CubeLaw) port.scalePoints = attackScalePoints(p);
    port.comment = sentence(p.meaning) + " Unit: " + p.unit + "." + where;
    if (std::strcmp(p.member, "cpuUsage") == 0) {
        port.comment = "Meter refresh rate as a share of 30 refreshes a second of audio: 1 is 30, "
                       "0.25 is 7.5, 0 never (which also spares the stereo statistics' work). How "
                       "the plug-in runs, not the sound: presets leave it alone." + where;
        port.inPresets = false;
    }
    switch (p.kind) {
        case ParameterKind::Flag: port.kind = SettingPortKind::toggle; break;
        case ParameterKind::WholeNumber: port.kind = SettingPortKind::integer; break;
        case ParameterKind::Number: port.kind = SettingPortKind::number; break;
        case ParameterKind::DecaySpeed:
            port.kind = SettingPortKind::integer;
            port.minimum = 101.0 - p.maximum;
            port.maximum = 101.0 - p.minimum;
            port.defaultValue = 101.0 - p.defaultValue;
            port.unit = LV2_UNITS__pc;
            port.comment = "As the window shows it, 101 - D: 100 % fastest, 1 % slowest. D is the " +
                           std::string(p.meaning) + "." + where;
            break;
    }
    return port;
}

std::vector<SettingPort> build() {
    std::vector<SettingPort> ports;
    for (const Parameter& p : kParameters) ports.push_back(portFor(p));
    return ports;
}

}  // namespace

double SettingPort::toRecord(double portValue) const {
    return parameter->kind == ParameterKind::DecaySpeed ? 101.0 - portValue : portValue;
}

double SettingPort::fromRecord(double recordValue) const {
    return parameter->kind == ParameterKind::DecaySpeed ? 101.0 - recordValue : recordValue;
}

const std::vector<SettingPort>& settingPorts() {
    static const std::vector<SettingPort> ports = build();
    return ports;
}

}  // namespace aurelune::lv2
