// Prints the kernel levels this build and processor run, one name a line,
// plain first (for scripts/test-kernels.sh).

#include <cstdio>

#include "spectral/kernel_table.h"

int main() {
    int count = 0;
    const aurelune::KernelTable* const* levels = aurelune::kernelLevels(count);
    for (int i = 0; i < count; ++i) std::printf("%s\n", levels[i]->name);
    return 0;
}
