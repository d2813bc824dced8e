#pragma once
// A parameter of the settings table in the words of its file: its value as a
// save writes it, its unit, the range the window gives. Shared by
// `aurelune settings`, the warnings about a settings file and the generated
// settings documentation.

#include <string>

#include "settings/delivery_settings.h"
#include "settings/parameter_table.h"

namespace aurelune::cli {

// A value in the record's terms as the file holds it: a decay speed D as
// 101 - D, everything in plain decimal rounded to ten places ("0.000015").
std::string fileValueText(const Parameter& parameter, double value);

// The unit; a decay speed's says that the file holds 101 - D.
std::string unitText(const Parameter& parameter);

// "0 ... 10", in the file's terms, with the slider's step or scale.
std::string rangeText(const Parameter& parameter);

// What a load makes of the file's value, beyond the window's range: "any
// number", "0 ... 1, else not read", "limited to 1 ... 100".
std::string readableText(const Parameter& parameter);

// What a load makes of a delivery key's value: "-30 ... 0, else not read".
std::string deliveryRangeText(const DeliveryParameter& parameter);

}  // namespace aurelune::cli
