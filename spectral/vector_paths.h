#pragma once
// Where the signal path has a 256-bit vector version: on x86-64, chosen at
// run time when the processor has AVX2 (the 32-bit build keeps its SSE2
// baseline). Every vector version gives exactly the bits of the plain code.
//
//   AURELUNE_HAVE_AVX2_PATH  defined when this build carries the AVX2 code
//   AURELUNE_AVX2            marks a function compiled for AVX2 (no FMA)
//   AURELUNE_AVX2_INLINE     the same, always inlined (small helpers)
//   avx2Available()          whether this processor runs it (asked once)

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define AURELUNE_HAVE_AVX2_PATH 1
#define AURELUNE_AVX2 __attribute__((target("avx2")))
// For the small helpers of the vector loops: inlined whatever the heuristics say.
#define AURELUNE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#include <immintrin.h>
#else
#define AURELUNE_AVX2
#define AURELUNE_AVX2_INLINE inline
#endif

namespace aurelune {

inline bool avx2Available() {
#if defined(AURELUNE_HAVE_AVX2_PATH)
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

}  // namespace aurelune
