#pragma once
// "Did you mean": the word a slip of the fingers most likely stood for, among
// the options, commands or presets there are.

#include <string>
#include <vector>

namespace aurelune::cli {

// The candidate closest to `typed` when it is a plausible slip of the
// fingers (a few letters off); empty when none is.
std::string closestMatch(const std::string& typed, const std::vector<std::string>& candidates);

}  // namespace aurelune::cli
