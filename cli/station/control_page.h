#pragma once
// The control page served at "/": one HTML file with its script and style,
// a client of the JSON API like any script (control_api.h). It asks for the
// control token, logs in (the token goes in a POST body, never in a URL),
// builds the controls from GET /api/controls grouped and captioned as in
// the player's window, draws the 25 meters from the feed at /api/meters,
// and sends each change as it is made (at most one request per control
// every 50 ms while a slider is dragged).

#include <string>

namespace aurelune::cli::station {

const std::string& controlPageHtml();

}  // namespace aurelune::cli::station
