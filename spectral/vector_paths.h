#pragma once
// The vector versions of the signal path and when they run. Every vector
// version gives exactly the bits of the plain code.
//
//   128-bit (SSE2): the baseline of every x86 build, 32-bit included; it needs
//   nothing the build does not already assume.
//   256-bit (AVX2): chosen at run time, on x86-64 and in the 32-bit build
//   alike, when the processor has AVX2 and the operating system saves the
//   YMM registers. Only functions marked AURELUNE_AVX2 contain AVX
//   instructions, so nothing of it runs on a processor without it.
//
//   AURELUNE_HAVE_SSE2_PATH  defined when this build carries the SSE2 code
//   AURELUNE_HAVE_AVX2_PATH  defined when this build carries the AVX2 code
//   AURELUNE_AVX2            marks a function compiled for AVX2 (no FMA)
//   AURELUNE_AVX2_INLINE     the same, always inlined (small helpers)
//   AURELUNE_AVX2_REGION_BEGIN / _END
//                            every function defined between them is compiled
//                            for AVX2 (GCC's target pragma, clang's attribute
//                            region); include every header the region's code
//                            needs before it, so that no inline function of a
//                            header gets an AVX2 copy
//   processorRunsAvx2()      whether this processor and system run it
//
// Which level runs is decided once, by the kernel table (spectral/kernel_table.h).

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && \
    (defined(__GNUC__) || defined(__clang__))
#define AURELUNE_HAVE_SSE2_PATH 1
#define AURELUNE_HAVE_AVX2_PATH 1
#define AURELUNE_AVX2 __attribute__((target("avx2")))
// For the small helpers of the vector loops: inlined whatever the heuristics say.
#define AURELUNE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#if defined(__clang__)
#define AURELUNE_AVX2_REGION_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define AURELUNE_AVX2_REGION_END _Pragma("clang attribute pop")
#else
#define AURELUNE_AVX2_REGION_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define AURELUNE_AVX2_REGION_END _Pragma("GCC pop_options")
#endif
#include <immintrin.h>
#else
#define AURELUNE_AVX2
#define AURELUNE_AVX2_INLINE inline
#endif

namespace aurelune {

// What cpuid and xgetbv report, asked of the processor (spectral/processor_features.cpp).
bool processorRunsAvx2();

}  // namespace aurelune
