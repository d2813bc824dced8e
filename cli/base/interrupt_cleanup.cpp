#include "cli/base/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstring>

namespace aurelune::cli {
namespace {

// Storage the handler reads without touching the allocator: a slot's path
// buffer is allocated the first time the slot is taken and kept for good
// (so memory follows the most files ever registered at once: a few per
// file in flight, every thread of a batch), the path written before the
// slot's use says it is in use, and the handler reads the use first.
constexpr int kSlotCount = 4096;
constexpr int kUnused = 0;
constexpr int kUsedByFile = 1;
constexpr int kUsedByFolder = 2;

struct Slot {
    std::atomic<int> use{kUnused};
    std::atomic<char*> path{nullptr};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads slots lock-free");
static_assert(std::atomic<char*>::is_always_lock_free, "the handler reads slots lock-free");

Slot slots[kSlotCount];
std::atomic<bool> handlersInstalled{false};

// The sections that hold signals back (InterruptsHeld): how many are open
// on all threads, how deep this thread is in them, a signal that came to a
// thread inside one, and whether a signal is ending the program.
std::atomic<int> sectionsOpen{0};
thread_local int sectionDepth = 0;
std::atomic<int> deferredSignal{0};
std::atomic<bool> stopping{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads it lock-free");

void removeAll(int use) {
    for (Slot& slot : slots) {
        if (slot.use.load() != use) continue;
        const char* path = slot.path.load();
        if (path == nullptr) continue;
        if (use == kUsedByFile)
            unlink(path);
        else
            rmdir(path);
    }
}

extern "C" void onInterrupt(int signalNumber) {
    stopping.store(true);
    // Inside a section on this very thread: it ends the program when it
    // closes.
    if (sectionDepth > 0) {
        deferredSignal.store(signalNumber);
        return;
    }
    // Sections on other threads finish first (none starts any more).
    while (sectionsOpen.load() > 0) {
        struct timespec pause {0, 1000000};
        nanosleep(&pause, nullptr);
    }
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
        if (slots[i].path.load() == nullptr) slots[i].path.store(new char[PATH_MAX]);
        std::memcpy(slots[i].path.load(), path.c_str(), path.size() + 1);
        slots[i].use.store(kind == Kind::file ? kUsedByFile : kUsedByFolder);
        slot_ = i;
        return;
    }
}

CleanupOnInterrupt::~CleanupOnInterrupt() {
    if (slot_ >= 0) slots[slot_].use.store(kUnused);
}

InterruptsHeld::InterruptsHeld() {
    installHandlers();
    ++sectionDepth;
    sectionsOpen.fetch_add(1);
    if (sectionDepth == 1 && stopping.load()) {
        // A signal is ending the program: nothing more is started; the end
        // comes once the sections open when it came have closed.
        sectionsOpen.fetch_sub(1);
        --sectionDepth;
        const int deferred = deferredSignal.exchange(0);
        if (deferred != 0) raise(deferred);
        for (;;) pause();
    }
}

InterruptsHeld::~InterruptsHeld() {
    sectionsOpen.fetch_sub(1);
    if (--sectionDepth > 0) return;
    const int deferred = deferredSignal.exchange(0);
    if (deferred != 0) raise(deferred);
}

}  // namespace aurelune::cli
