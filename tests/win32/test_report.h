#pragma once
// PASS / FAIL lines of the Windows test host, one per check, and the count
// of failures that decides the exit code.

#include <string>

namespace aurelune::win32test {

// Prints "PASS name" or "FAIL name: detail" and returns the condition.
bool check(bool condition, const std::string& name, const std::string& detail = "");
// A check that cannot go on (no DLL, no window): prints FAIL and exits.
[[noreturn]] void fatal(const std::string& name, const std::string& detail);
// Prints a line that is neither a pass nor a failure.
void note(const std::string& text);

int failureCount();
int passCount();

// printf-style formatting into a std::string, for details.
std::string format(const char* pattern, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace aurelune::win32test
