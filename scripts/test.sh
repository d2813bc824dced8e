#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#   1. native build, all CTest suites (engine, settings, host, window, LV2, analysis), and the
#      README's ./scripts/demo.sh with the LV2 bundle it builds copied to ~/.lv2
#   2. the engine's tests and the cross-check under every kernel level (scripts/test-kernels.sh)
#   3. the same suites under AddressSanitizer + UndefinedBehaviorSanitizer
#   4. the two-thread tests under ThreadSanitizer
#   5. a minute of settings-file fuzzing and half a minute of decoder fuzzing (scripts/test-fuzz.sh)
#   6. the 32-bit Windows DLL, cross-built, tested under Wine (scripts/test-windows.sh)
#   7. batch tasks on a real scheduler: a one-node Slurm cluster (an array, one task cancelled
#      and resubmitted) and GNU parallel over ssh to 127.0.0.1
#   8. the release packages: .deb installed and removed, the zip's DLL and the installer under Wine
#   9. the LV2 plug-in's speed in ffmpeg and the benchmarks, for the record (never gated on time)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
"./scripts/install-deps.sh"
"./scripts/install-browser-driver.sh"

# Each stage's wall-clock time, listed at the end, so a slow stage shows in
# every run's log.
stage_name=""
stage_start=$SECONDS
stage_times=()
end_stage() {
  [ -n "$stage_name" ] && stage_times+=("$(printf '%5d s  %s' $((SECONDS - stage_start)) "$stage_name")")
  stage_name=""
}
step() {
  end_stage
  stage_name="$*"
  stage_start=$SECONDS
  printf '\n=== %s\n' "$*"
}

step "native build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
step "native tests"
ctest --test-dir build --output-on-failure -j"$jobs"
step "the README's demo, then its LV2 bundle copied to ~/.lv2"; ./scripts/test-demo-bundle.sh
step "every kernel level"; ./scripts/test-kernels.sh build

step "sanitizer build (address, undefined)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DAURELUNE_SANITIZE=ON -DAURELUNE_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
step "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -x scripts/test-threads.sh ]; then
  step "thread sanitizer"
  ./scripts/test-threads.sh
fi

[ -x scripts/test-fuzz.sh ] && { step "settings-file and decoder fuzzing"; ./scripts/test-fuzz.sh 60 30; }

if [ -x scripts/test-windows.sh ]; then
  step "Windows DLL under Wine"
  ./scripts/test-windows.sh
fi

step "batch tasks on a one-node Slurm cluster"; ./scripts/test-slurm.sh build
step "batch tasks by GNU parallel over ssh"; ./scripts/test-parallel-ssh.sh build

step "release packages"; ./scripts/test-package.sh  # .deb installed and removed, zip's DLL and installer under Wine
step "LV2 plug-in speed in ffmpeg (figures for the record)"; ./scripts/test-lv2.sh build

step "command-line speed beside ffmpeg and the worker processes (figures for the record)"
./bench/cli_speed.sh build
step "aurelune tag beside loudgain (figures for the record)"; ./bench/tag_speed.sh build 40 10
step "the station's cost and delay beside the chain and the encoder (figures for the record)"
/usr/bin/python3 ./bench/station_speed.py build/aurelune 2>&1 | grep -v '^20[0-9][0-9]-'
step "benchmarks (smoke run, figures for the record)"
./build/bench/aurelune_bench --benchmark_min_time=0.05 2>&1 | tail -n 12
./build/bench/aurelune_file_bench "${TMPDIR:-/tmp}"

end_stage
echo
echo "stage times (wall clock):"
printf '%s\n' "${stage_times[@]}"
printf '%5d s  in all\n' "$SECONDS"
echo
echo "all tests passed"
