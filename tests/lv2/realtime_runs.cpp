// The plug-in's run() as a real-time thread needs it: between two marks,
// 64 runs of both plug-ins (run lengths from 0 to 4096 frames; the defaults,
// the bypass switched, steady latency off with the stereo image stage off, a
// float source in the unclipped stage, every control changed between runs)
// allocate nothing and take no mutex; this program counts both through the
// allocation and lock functions it stands in for. The marks are getppid
// calls, so a tracer (realtime_runs.sh runs it under strace) can show that
// no system call falls between them.
//
//   lv2_realtime_runs LV2-BINARY     exit status 0 when clean, 1 otherwise

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<bool> watching{false};
std::atomic<int> allocations{0};
std::atomic<int> locks{0};

void count(std::atomic<int>& what) {
    if (watching.load(std::memory_order_relaxed)) what.fetch_add(1, std::memory_order_relaxed);
}

using MutexFunction = int (*)(pthread_mutex_t*);
MutexFunction realLock = nullptr;
MutexFunction realTryLock = nullptr;

}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    count(allocations);
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    count(allocations);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    count(allocations);
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    count(allocations);
    return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    count(allocations);
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    count(allocations);
    *out = __libc_memalign(alignment, n);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
void free(void* p) {
    count(allocations);
    __libc_free(p);
}
int pthread_mutex_lock(pthread_mutex_t* m) {
    count(locks);
    return realLock != nullptr ? realLock(m) : 0;
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    count(locks);
    return realTryLock != nullptr ? realTryLock(m) : 0;
}
}

namespace {

// One instance with every port connected; the controls as the description's defaults.
struct Instance {
    const LV2_Descriptor* d;
    LV2_Handle h;
    unsigned channels;
    std::vector<float> controls;
    std::vector<float> in[2], out[2];

    // Port layout: audio, output stage, 43 settings, 25 meters, latency, enabled, steady latency.
    unsigned outputStage() const { return 2 * channels; }
    unsigned setting(unsigned i) const { return outputStage() + 1 + i; }
    unsigned enabled() const { return outputStage() + 1 + 43 + 25 + 1; }
    unsigned steady() const { return enabled() + 1; }
};

constexpr unsigned kCpuUsage = 2, kStereoEnabled = 36;
constexpr float kDefaults[43] = {1, 1, 1, 1, 0, 2, 25000, 1.5e-05f, 76, 1, 0, 1, 7980, 5460, 4200,
                                 3570, 3150, 3150, 4200, 1050, 2e-05f, 3.6e-05f, 5.3333e-05f,
                                 7.5e-05f, 9e-05f, 6e-05f, 4.8e-05f, 2.7e-05f, 76, 76, 76, 76, 76,
                                 76, 76, 76, 1, 1, 0, 0, 1, 0, 0};

bool open(Instance& p, const LV2_Descriptor* d, unsigned channels) {
    p.d = d;
    p.channels = channels;
    p.h = d->instantiate(d, 48000.0, "", nullptr);
    if (p.h == nullptr) return false;
    p.controls.assign(p.steady() + 1, 0.0f);
    for (unsigned i = 0; i < 43; ++i) p.controls[p.setting(i)] = kDefaults[i];
    p.controls[p.enabled()] = p.controls[p.steady()] = 1.0f;
    for (unsigned port = p.outputStage(); port < p.controls.size(); ++port)
        d->connect_port(p.h, port, &p.controls[port]);
    for (unsigned c = 0; c < channels; ++c) {
        p.in[c].resize(4096);
        p.out[c].resize(4096);
        for (std::size_t i = 0; i < 4096; ++i)
            p.in[c][i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i) * (c + 1)));
        d->connect_port(p.h, c, p.in[c].data());
        d->connect_port(p.h, channels + c, p.out[c].data());
    }
    if (d->activate != nullptr) d->activate(p.h);
    return true;
}

// Case `k` of the four kinds, before run number `k`.
void setUp(Instance& p, int k) {
    const int kind = k % 4;
    p.controls[p.enabled()] = kind == 1 && (k / 4) % 2 == 0 ? 0.0f : 1.0f;
    p.controls[p.steady()] = kind == 2 ? 0.0f : 1.0f;
    p.controls[p.setting(kStereoEnabled)] = kind == 2 ? 0.0f : 1.0f;
    p.controls[p.outputStage()] = kind == 3 ? 2.0f : 0.0f;
    p.controls[p.setting(0)] = 1.0f + 0.01f * static_cast<float>(k);  // a setting that changes
    p.controls[p.setting(kCpuUsage)] = k % 8 == 7 ? 0.0f : 1.0f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lv2_realtime_runs LV2-BINARY\n");
        return 2;
    }
    realLock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    realTryLock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto entry = library != nullptr
                     ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"))
                     : nullptr;
    if (entry == nullptr || entry(0) == nullptr || entry(1) == nullptr) {
        std::fprintf(stderr, "lv2_realtime_runs: cannot load %s\n", argv[1]);
        return 1;
    }
    Instance instances[2];
    if (!open(instances[0], entry(0), 2) || !open(instances[1], entry(1), 1)) {
        std::fprintf(stderr, "lv2_realtime_runs: instantiate failed\n");
        return 1;
    }
    const std::uint32_t lengths[8] = {0, 1, 7, 64, 512, 513, 1000, 4096};
    // Once through every case first: the pages of every buffer are touched.
    for (Instance& p : instances)
        for (int k = 0; k < 32; ++k) {
            setUp(p, k);
            p.d->run(p.h, lengths[k % 8]);
        }

    syscall(SYS_getppid);  // mark: the runs begin
    watching = true;
    int runs = 0;
    for (Instance& p : instances)
        for (int k = 0; k < 32; ++k) {
            setUp(p, k);
            p.d->run(p.h, lengths[(k / 4) % 8]);
            ++runs;
        }
    watching = false;
    syscall(SYS_getppid);  // mark: the runs end

    for (Instance& p : instances) p.d->cleanup(p.h);
    std::printf("%d runs: %d allocations or frees, %d mutex locks\n", runs, allocations.load(),
                locks.load());
    return allocations.load() == 0 && locks.load() == 0 ? 0 : 1;
}
