#pragma once
// The vector levels of the kernel table as the tests reach them: by name,
// and only where this build and processor run them.

#include "spectral/kernel_table.h"

namespace aurelune::testing {

inline bool runsAvx2() { return findKernels("avx2") != nullptr; }

// One entry of the "avx2" level, or null where the machine lacks it.
template <typename Entry>
Entry avx2Kernel(Entry KernelTable::*entry) {
    const KernelTable* avx2 = findKernels("avx2");
    return avx2 ? avx2->*entry : nullptr;
}

}  // namespace aurelune::testing
