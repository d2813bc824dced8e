#include "cli/base/cli_error.h"

#include <cstring>

namespace aurelune::cli {

std::string systemErrorText(const std::string& path, int errorNumber) {
    return path + ": " + std::strerror(errorNumber);
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

}  // namespace aurelune::cli
