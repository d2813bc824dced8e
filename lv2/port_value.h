#pragma once
// From a control port's 32-bit float to the double a setting holds.
//
// A host stores a port value as a float, so 1.5e-05 arrives as the float
// nearest to it, which is not the double 1.5e-05 that a settings file gives
// the chain. The value is read back the way a person wrote it: the shortest
// decimal text that names the float, taken as a double. The float nearest to
// a setting's default gives the default itself (the band attack speeds are
// products with more digits than a float keeps). Values outside the port's
// range are limited to it, a toggle is 0 or 1, an integer is rounded, and a
// non-number gives the default. No allocation, no locale.

#include "lv2/setting_ports.h"

namespace aurelune::lv2 {

// The value in the port's terms (SettingPort::toRecord turns it into the record's).
double settingFromPort(float port, const SettingPort& setting);

}  // namespace aurelune::lv2
