#pragma once
// Runs the aurelune executable as a user would, in a given folder and with a
// controlled environment, and collects what it says and how it ends.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace aurelune::cli::test {

// Paths of the built programs, fixed by the build.
const char* cliPath();
const char* standinPluginPath();
const char* noExportLibraryPath();
const char* realPluginPath();  // "" when the build has no plug-in target
const char* playModulePath();  // aurelune_play.so, next to the executable
const char* plotModulePath();  // aurelune_plot.so, next to the executable
const char* qtViewModulePath();  // dsp_aurelune_qt.so; "" when the build has no Qt view

struct RunOptions {
    std::string folder;      // working folder; every run gets one
    std::string executable;  // empty: the aurelune of this build
    // Set in the child on top of the defaults below.
    std::vector<std::pair<std::string, std::string>> environment;
    mode_t umask = 022;
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes, -1 none
    bool stderrIsTerminal = false;  // a pseudo-terminal, 80 columns, instead of a pipe
    std::string standardInput;      // a file read as standard input; empty: /dev/null
};

struct RunResult {
    int exitStatus = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs aurelune with `arguments`. The child's HOME, XDG_CONFIG_HOME and
// TMPDIR point at "home", "config" and "tmp" inside the folder unless the
// options set them, so no test reaches the real user's files.
RunResult runCli(const std::vector<std::string>& arguments, const RunOptions& options);

// The same, started in the background with output discarded; returns the pid.
pid_t startCli(const std::vector<std::string>& arguments, const RunOptions& options);
RunResult waitCli(pid_t pid);

}  // namespace aurelune::cli::test
