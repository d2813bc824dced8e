#include "test_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace aurelune::win32test {

namespace {

int failures = 0;
int passes = 0;

}  // namespace

bool check(bool condition, const std::string& name, const std::string& detail) {
    if (condition) {
        ++passes;
        std::printf("PASS %s\n", name.c_str());
    } else {
        ++failures;
        std::printf("FAIL %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    std::fflush(stdout);
    return condition;
}

void fatal(const std::string& name, const std::string& detail) {
    std::printf("FAIL %s: %s\n", name.c_str(), detail.c_str());
    std::printf("aborted after %d passed and %d failed checks\n", passes, failures + 1);
    std::fflush(stdout);
    std::exit(1);
}

void note(const std::string& text) {
    std::printf("     %s\n", text.c_str());
    std::fflush(stdout);
}

int failureCount() { return failures; }
int passCount() { return passes; }

std::string format(const char* pattern, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

}  // namespace aurelune::win32test
