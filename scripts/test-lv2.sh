#!/usr/bin/env bash
# The LV2 plug-in's speed, for the record (never gated on time): the bundle
# hosted by ffmpeg next to `aurelune process` on the same 60-second file, in
# one run, CPU time. The LV2 tests themselves are CTest tests (label lv2:
# `ctest --test-dir build -L lv2`) and run with the native suite.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -x "$build/aurelune" ] || [ ! -f "$build/lv2-bundles/aurelune.lv2/aurelune.so" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)"
fi
/usr/bin/python3 bench/compare_lv2.py "$build" 60
