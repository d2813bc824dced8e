#pragma once
// The two pieces of JSON the tool writes by hand: a string, escaped, and a
// figure, null when not measurable or infinite (JSON has no infinity).

#include <optional>
#include <string>

namespace aurelune::cli {

// The text quoted, with '"', '\\' and control characters escaped; valid
// UTF-8 passes as it is, and each byte that is not part of a valid UTF-8
// sequence (a file name in another encoding) becomes U+FFFD, so that the
// result is always valid JSON.
std::string jsonString(const std::string& text);

// True when every byte of `text` belongs to a valid UTF-8 sequence
// (overlong forms, surrogates and values past U+10FFFF are not valid).
bool isValidUtf8(const std::string& text);

// The exact bytes of `text` in ASCII: printable ASCII but '%' as it is,
// every other byte as %XX (two upper-case hex digits), as in a URL. For a
// name that is not valid UTF-8, beside its jsonString, so that it can be
// recovered byte for byte.
std::string percentEscaped(const std::string& text);

// Six decimals, or null.
std::string jsonNumber(const std::optional<double>& value);

}  // namespace aurelune::cli
