#!/usr/bin/env bash
# The tests where threads meet, built with ThreadSanitizer: the control
# model, the configuration window with the whole pipeline, and two chains
# processing at once on two threads.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DAURELUNE_TSAN=ON -DAURELUNE_BENCHMARKS=OFF \
      -DAURELUNE_CLI=OFF >/dev/null
cmake --build build-tsan -j"$(nproc)" --target window_tests ui_model_tests core_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ./build-tsan/tests/window/window_tests
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/ui_model/ui_model_tests
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/core/core_tests --gtest_filter='Chain.ChainsOnTwoThreads*'
