#pragma once
// The vector levels of the kernel table as the tests reach them: by name,
// and only where this build and processor run them.

#include <vector>

#include "spectral/kernel_table.h"

namespace aurelune::testing {

inline bool runsAvx2() { return findKernels("avx2") != nullptr; }

// One entry of the "avx2" level, or null where the machine lacks it.
template <typename Entry>
Entry avx2Kernel(Entry KernelTable::*entry) {
    const KernelTable* avx2 = findKernels("avx2");
    return avx2 ? avx2->*entry : nullptr;
}

// Every level but the plain one that this build and processor run ("sse2",
// "avx2"), for the tests that hold each vector kernel against the plain one.
inline std::vector<const KernelTable*> vectorLevels() {
    int count = 0;
    const KernelTable* const* levels = kernelLevels(count);
    return std::vector<const KernelTable*>(levels + 1, levels + count);
}

}  // namespace aurelune::testing
