#include "cli/audio_files/unnamed_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/base/cli_error.h"

namespace aurelune::cli {

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

int unnamedTemporaryFile(const std::string& purpose) {
    const std::string folder = temporaryFolder();
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0) return descriptor;
    // A file system without unnamed files: make one and take its name away.
    std::string pattern = folder + "/aurelune-XXXXXX";
    const int named = mkostemp(&pattern[0], O_CLOEXEC);
    if (named < 0) throw CliError("cannot " + purpose + ": " + systemErrorText(pattern, errno));
    unlink(pattern.c_str());
    return named;
}

}  // namespace aurelune::cli
