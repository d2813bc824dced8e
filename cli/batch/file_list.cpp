#include "cli/batch/file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/commands/cli_error.h"

namespace aurelune::cli {

std::vector<std::string> splitFileList(const std::string& bytes, bool nulSeparated) {
    const char separator = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t end = bytes.find(separator, from);
        if (end == std::string::npos) end = bytes.size();
        std::string name = bytes.substr(from, end - from);
        // A list written on Windows: the CR belongs to the line end, not the name.
        if (!nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.push_back(std::move(name));
        from = end + 1;
    }
    return names;
}

std::vector<std::string> readFileList(const std::string& path, bool nulSeparated) {
    const bool standardInput = path == "-";
    const int descriptor = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string name = standardInput ? "standard input" : path;
    if (descriptor < 0) throw CliError("--files-from " + systemErrorText(name, errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            if (!standardInput) close(descriptor);
            throw CliError("--files-from " + systemErrorText(name, error));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!standardInput) close(descriptor);
    return splitFileList(bytes, nulSeparated);
}

}  // namespace aurelune::cli
