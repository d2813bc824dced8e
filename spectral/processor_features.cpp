// Whether the processor and the operating system together run AVX2 code.
//
// The processor must report AVX and AVX2 (cpuid leaves 1 and 7), and the
// operating system must have switched on the saving of the YMM registers on
// a thread switch (OSXSAVE set, and XCR0 bits 1 and 2, SSE and AVX state,
// both on): a processor with AVX2 under a system that does not save the
// upper halves would corrupt them at every switch, so then the answer is no.

#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_AVX2_PATH)
#include <cpuid.h>
#include <cstdint>
#endif

namespace aurelune {

#if defined(AURELUNE_HAVE_AVX2_PATH)

namespace {

constexpr unsigned kLeaf1EcxOsxsave = 1u << 27;
constexpr unsigned kLeaf1EcxAvx = 1u << 28;
constexpr unsigned kLeaf7EbxAvx2 = 1u << 5;
constexpr std::uint64_t kXcr0SseAndAvxState = 0x6;

// XCR0 by xgetbv (ecx = 0). Written as bytes so that no function needs to be
// compiled for XSAVE; only called once OSXSAVE says the instruction exists.
std::uint64_t readXcr0() {
    std::uint32_t low, high;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

bool processorRunsAvx2() {
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & kLeaf1EcxOsxsave) == 0 || (ecx & kLeaf1EcxAvx) == 0) return false;
    if ((readXcr0() & kXcr0SseAndAvxState) != kXcr0SseAndAvxState) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & kLeaf7EbxAvx2) != 0;
}

#else

bool processorRunsAvx2() { return false; }

#endif

}  // namespace aurelune
