#include "tests/cli/support/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace aurelune::cli::test {

const char* cliPath() { return AURELUNE_CLI_PATH; }
const char* standinPluginPath() { return STANDIN_PLUGIN_PATH; }
const char* noExportLibraryPath() { return NO_EXPORT_LIBRARY_PATH; }
const char* realPluginPath() { return REAL_PLUGIN_PATH; }
const char* playModulePath() { return PLAY_MODULE_PATH; }
const char* plotModulePath() { return PLOT_MODULE_PATH; }
const char* qtViewModulePath() { return QT_VIEW_MODULE_PATH; }

namespace {

// Runs in the child between fork and exec.
[[noreturn]] void becomeCli(const std::vector<std::string>& arguments, const RunOptions& options,
                            int outFd, int errFd) {
    if (chdir(options.folder.c_str()) != 0) _exit(126);
    const std::string folder = options.folder;
    mkdir((folder + "/home").c_str(), 0755);
    mkdir((folder + "/config").c_str(), 0755);
    mkdir((folder + "/tmp").c_str(), 0755);
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    unsetenv("AURELUNE_STANDIN_LOG");
    unsetenv("AURELUNE_STANDIN_VERSION");
    unsetenv("AURELUNE_STANDIN_DELAY_MS");
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    umask(options.umask);
    if (options.fileSizeLimit >= 0) {
        // Writes past the limit then fail with EFBIG instead of killing.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                     static_cast<rlim_t>(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    const int inputFd = open(
        options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str(), O_RDONLY);
    if (inputFd < 0) _exit(126);
    dup2(inputFd, STDIN_FILENO);

    const char* executable = options.executable.empty() ? cliPath() : options.executable.c_str();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(executable, argv.data());
    _exit(127);
}

RunResult statusOf(int status) {
    RunResult result;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace

RunResult runCli(const std::vector<std::string>& arguments, const RunOptions& options) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (options.stderrIsTerminal) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        if (openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty failed");
        fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
    } else if (pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) becomeCli(arguments, options, outPipe[1], errPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);

    std::string out;
    std::string err;
    pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int openStreams = 2;
    while (openStreams > 0) {
        if (poll(streams, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // A pseudo-terminal reports EIO once the child has closed its side.
            if (got <= 0) {
                close(streams[i].fd);
                streams[i].fd = -1;
                --openStreams;
            } else {
                (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result = statusOf(status);
    result.out = out;
    result.err = err;
    return result;
}

pid_t startCli(const std::vector<std::string>& arguments, const RunOptions& options) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int nullFd = open("/dev/null", O_WRONLY);
        becomeCli(arguments, options, nullFd, nullFd);
    }
    return pid;
}

RunResult waitCli(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return statusOf(status);
}

}  // namespace aurelune::cli::test
