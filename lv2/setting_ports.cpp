#include "lv2/setting_ports.h"

#include "lv2/port_layout.h"

#include <lv2/units/units.h>

#include <cctype>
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
    return nullptr;
}

std::string sentence(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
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
    port.comment = sentence(p.meaning) + " Unit: " + p.unit + "." + where;
    if (std::strcmp(p.member, "cpuUsage") == 0)
        port.comment = "Meter refresh rate: added up at every run, the meter outputs are refreshed "
                       "each time the sum reaches 1 (1 every run, 0.25 every fourth run, 0 never, "
                       "which also spares the stereo statistics' work)." + where;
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
