#!/usr/bin/env bash
# The tests where threads meet, built with ThreadSanitizer: the control
# model, the configuration window with the whole pipeline, two chains
# processing at once on two threads, the loudness measuring thread, and a
# batch of `aurelune process` in threads (a chain and two measuring threads
# per file), and the station (its audio thread, sources, outputs, control
# server and meter feed) under its API's storm and into Icecast.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset thread-sanitizer >/dev/null
cmake --build --preset thread-sanitizer -j"$(nproc)" --target window_tests ui_model_tests engine_tests analysis_thread_tests aurelune
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ./build-tsan/tests/window/window_tests
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/ui_model/ui_model_tests
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/core/engine_tests --gtest_filter='Chain.ChainsOnTwoThreads*'
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/tests/analysis/analysis_thread_tests
batch=$(mktemp -d)
trap 'rm -rf "$batch"' EXIT
./build-tsan/aurelune demo "$batch/demo" >/dev/null
mkdir "$batch/out"
for i in 1 2 3 4; do cp "$batch/demo/demo-input.wav" "$batch/in$i.wav"; done
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/aurelune process -q -j 4 --report --output-dir "$batch/out" \
  "$batch"/in[1-4].wav >/dev/null

# The station: the API's test (a storm of requests from six threads while
# the programme is recorded) and the Icecast test (four mounts, a server
# killed and back), side by side.
station_tsan="halt_on_error=1 suppressions=$PWD/tests/station/tsan.supp"
TSAN_OPTIONS="$station_tsan" /usr/bin/python3 tests/station/control_api_test.py build-tsan/aurelune >"$batch/api.log" 2>&1 &
api=$!
TSAN_OPTIONS="$station_tsan" /usr/bin/python3 tests/station/icecast_test.py build-tsan/aurelune >"$batch/icecast.log" 2>&1 &
icecast=$!
wait "$api" || { cat "$batch/api.log"; exit 1; }
wait "$icecast" || { cat "$batch/icecast.log"; exit 1; }
grep '^ok' "$batch/api.log" "$batch/icecast.log"
