#include "cli/playback/stop_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
constexpr int kStopSignalCount = 2;

// What the handler needs, in fixed storage: it may run on any thread.
std::atomic<int> handlerWriteEnd{-1};
std::atomic<bool> signalled{false};
struct sigaction previousActions[kStopSignalCount];
bool installed[kStopSignalCount] = {};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads these without a lock");

void writeByte(int descriptor, char byte) {
    if (descriptor < 0) return;
    // Non-blocking: a full pipe already says everything a new byte would.
    [[maybe_unused]] const ssize_t written = write(descriptor, &byte, 1);
}

extern "C" void onStopSignal(int signalNumber) {
    const int savedErrno = errno;
    if (!signalled.exchange(true)) {
        writeByte(handlerWriteEnd.load(), 'i');
        errno = savedErrno;
        return;
    }
    // Asked twice: the earlier handler takes over once this one returns.
    for (int i = 0; i < kStopSignalCount; ++i) {
        if (kStopSignals[i] == signalNumber) sigaction(signalNumber, &previousActions[i], nullptr);
    }
    raise(signalNumber);
    errno = savedErrno;
}

}  // namespace

StopRequest::StopRequest() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw CliError(systemErrorText("cannot wait for Ctrl+C: pipe", errno));
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    signalled.store(false);
    handlerWriteEnd.store(writeEnd_);

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kStopSignalCount; ++i) {
        struct sigaction previous {};
        if (sigaction(kStopSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        previousActions[i] = previous;
        installed[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
}

StopRequest::~StopRequest() {
    for (int i = 0; i < kStopSignalCount; ++i) {
        if (installed[i]) sigaction(kStopSignals[i], &previousActions[i], nullptr);
        installed[i] = false;
    }
    handlerWriteEnd.store(-1);
    close(readEnd_);
    close(writeEnd_);
}

void StopRequest::wait() const {
    pollfd request{readEnd_, POLLIN, 0};
    while (poll(&request, 1, -1) < 0 && errno == EINTR) {
    }
}

void StopRequest::playbackEnded() { writeByte(writeEnd_, 'e'); }

bool StopRequest::interrupted() const { return signalled.load(); }

}  // namespace aurelune::cli
