#!/usr/bin/env bash
# The chain's checks at every kernel level this machine runs, each forced at
# load with AURELUNE_KERNELS: the block path against the value-by-value
# chain, each vector kernel against the plain one, and the sample-for-sample
# cross-check of the command-line host against the independent Python model.
# (The core and engine tests also loop over the levels themselves; this runs
# them, and the plug-in as the host loads it, with each level chosen at load.)
#
#   scripts/test-kernels.sh [BUILD_FOLDER]     (default build/, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
levels=$("$build/tests/core/kernel_level_names")
for level in $levels; do
  printf -- '--- kernel level %s\n' "$level"
  AURELUNE_KERNELS=$level ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
    -R '^(crosscheck_|PipelineTest\.|Chain\.|VectorKernels\.|Levels/VectorStoreTest\.)'
done
echo "kernel levels checked: $(echo $levels)"
