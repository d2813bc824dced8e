#!/usr/bin/env bash
# The tests where threads meet, built with ThreadSanitizer: the control
# model, the configuration window with the whole pipeline, two chains
# processing at once on two threads, and the loudness measuring thread.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset thread-sanitizer >/dev/null
cmake --build --preset thread-sanitizer -j"$(nproc)" --target window_tests ui_model_tests engine_tests analysis_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ./build-tsan/tests/window/window_tests
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/ui_model/ui_model_tests
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/core/engine_tests --gtest_filter='Chain.ChainsOnTwoThreads*'
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/analysis/analysis_thread_tests
