#pragma once
// The 43 settings of the engine's parameter table as the plug-in's control
// inputs. A port holds a value as the settings file writes it, so presets
// and settings files speak the same numbers: a decay speed is the window's
// percentage 101 - D (1 ... 100 %), everything else the record's own value.
// The range is what the configuration window can reach. An attack speed
// keeps its stored share (the same value, the same sound); its scale points
// name shares by the time constant they give at 44.1 kHz.

#include <string>
#include <vector>

#include "settings/parameter_table.h"

namespace aurelune::lv2 {

enum class SettingPortKind { toggle, number, integer };

struct ScalePoint {
    double value;  // in the port's terms
    std::string label;
};

struct SettingPort {
    const Parameter* parameter;  // the engine's row
    std::string symbol;          // the field's name in snake case: band_attack_speed_3
    std::string name;            // "Section: Key"
    std::string comment;
    SettingPortKind kind;
    double minimum;              // in the port's terms
    double maximum;
    double defaultValue;
    const char* unit;            // LV2 unit URI, or nullptr when there is none
    bool logarithmic;            // a host's slider moves through the range by ratios
    bool inPresets;              // part of the sound a preset stores
    std::vector<ScalePoint> scalePoints;  // marked values a person can pick

    // Between the port's terms and the record's (only a decay speed differs).
    double toRecord(double portValue) const;
    double fromRecord(double recordValue) const;
};

// In the table's order (the order a save writes the settings file).
const std::vector<SettingPort>& settingPorts();

}  // namespace aurelune::lv2
