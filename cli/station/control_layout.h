#pragma once
// The controls as the player's window groups them, for the control page:
// its group boxes in the window's order ("Pre Amp", "Post Amp", "Stereo
// Image / Tessaphon", "Multiband Compressor" with its rows of eight bands,
// "Singleband Compr." with "CPU"), each control with the window's caption
// ("ON", "ALWAYS DELAY", "DIFF", "phase", "width", "angle", "soft limit",
// ...) and the 25 meters where the window has them; then the delivery
// stage's group, which the window does not have. Each control carries its
// range and scale from the parameter table, so the page needs nothing else.

#include <string>

namespace aurelune::cli::station {

// GET /api/controls: {"groups": [{"caption", "items": [...]}], "meters": [...]}.
std::string controlLayoutJson();

}  // namespace aurelune::cli::station
