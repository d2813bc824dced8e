#!/usr/bin/env bash
# The chain's tests at every kernel level this machine runs, each level forced
# at load with AURELUNE_KERNELS: every core and engine test (golden values,
# the block path against the value-by-value chain, each vector kernel against
# the plain one) and the sample-for-sample cross-check of the command-line
# host against the independent Python model. (Some of those tests also loop
# over the levels themselves; this runs all of them, and the plug-in as a
# host loads it, with each level chosen at load.)
#
#   scripts/test-kernels.sh [BUILD_FOLDER]     (default build/, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
levels=$("$build/tests/core/kernel_level_names")
for level in $levels; do
  printf -- '--- kernel level %s\n' "$level"
  for program in core_tests engine_tests; do
    AURELUNE_KERNELS=$level "$build/tests/core/$program" --gtest_brief=1
  done
  AURELUNE_KERNELS=$level ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R '^crosscheck_'
done
echo "kernel levels checked: $(echo $levels)"
