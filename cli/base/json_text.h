#pragma once
// The two pieces of JSON the tool writes by hand: a string, escaped, and a
// figure, null when not measurable or infinite (JSON has no infinity).

#include <optional>
#include <string>

namespace aurelune::cli {

// The text quoted, with '"', '\\' and control characters escaped; other
// bytes, file names' included, pass as they are.
std::string jsonString(const std::string& text);

// Six decimals, or null.
std::string jsonNumber(const std::optional<double>& value);

}  // namespace aurelune::cli
