#include "cli/audio_files/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace aurelune::cli {
namespace {

// Fixed storage, so the handler touches no allocator: a slot's path is
// written before its kind says it is in use, and the handler reads the kind
// first.
constexpr int kSlotCount = 8;
constexpr int kUnused = 0;
constexpr int kUsedByFile = 1;
constexpr int kUsedByFolder = 2;

struct Slot {
    std::atomic<int> use{kUnused};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads slots lock-free");

Slot slots[kSlotCount];
std::atomic<bool> handlersInstalled{false};

void removeAll(int use) {
    for (Slot& slot : slots) {
        if (slot.use.load() != use) continue;
        if (use == kUsedByFile)
            unlink(slot.path);
        else
            rmdir(slot.path);
    }
}

extern "C" void onInterrupt(int signalNumber) {
    removeAll(kUsedByFile);
    removeAll(kUsedByFolder);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installHandlers() {
    if (handlersInstalled.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup, a shell's background
        // job) stays ignored.
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

CleanupOnInterrupt::CleanupOnInterrupt(const std::string& path, Kind kind) {
    if (path.size() >= PATH_MAX) return;
    installHandlers();
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kUnused;
        // Reserve with a value the handler ignores, then fill, then publish.
        if (!slots[i].use.compare_exchange_strong(expected, -1)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].use.store(kind == Kind::file ? kUsedByFile : kUsedByFolder);
        slot_ = i;
        return;
    }
}

CleanupOnInterrupt::~CleanupOnInterrupt() {
    if (slot_ >= 0) slots[slot_].use.store(kUnused);
}

}  // namespace aurelune::cli
