#pragma once
// The station's names for the chain's 47 controls, as the JSON API and the
// page use them: the 43 parameters by their field's name in the settings
// record ("postAmplifier", "bandAttackSpeed[3]"), the delivery stage's four
// as "deliveryLimiterEnabled", "deliveryCeiling", "deliveryGain",
// "deliveryRelease"; with what each accepts, checked before a change goes
// to the audio thread.

#include <optional>
#include <string>

#include "cli/station/control_queue.h"

namespace aurelune::cli::station {

struct ControlRow {
    int row = -1;             // control_queue.h's row
    std::string name;         // the API's name
    std::string section;      // the settings file's section and key
    std::string key;
    double minimum = 0.0;     // what a change may set
    double maximum = 0.0;
    bool flag = false;        // 0 or 1 only
    bool whole = false;       // a whole number only
    std::string unit;
    std::string meaning;
};

// Rows 0 ... kControlRows - 1.
const ControlRow& controlRow(int row);
// By the API's name; none for a name that is no control.
std::optional<int> controlRowNamed(const std::string& name);

// Why `value` cannot be the row's value (a flag other than 0 or 1, a
// fraction for a whole number, outside the range, not finite); empty when
// it can.
std::string valueRefusal(int row, double value);

}  // namespace aurelune::cli::station
