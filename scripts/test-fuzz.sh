#!/usr/bin/env bash
# The settings-file fuzz target under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang from Debian), for a bounded time:
#   scripts/test-fuzz.sh [seconds]      (default 60)
# It starts from the kept corpus (fuzz/corpus: the cases that once broke the
# player, and a whole default file) in a scratch copy, so the repository's
# corpus stays small, and prints the inputs run and the corpus size at the
# end. A finding stops the run with the input saved in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
cc=$(command -v clang-14 || command -v clang)
cxx=$(command -v clang++-14 || command -v clang++)

CC=$cc CXX=$cxx cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURELUNE_FUZZ=ON \
  -DAURELUNE_TESTS=OFF -DAURELUNE_BENCHMARKS=OFF -DAURELUNE_CLI=OFF -DAURELUNE_QT=OFF -DAURELUNE_LV2=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target settings_file_fuzz

work=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work/"
mkdir -p "$build/findings"
log="$build/fuzz.log"
set +e
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
  "$build/fuzz/settings_file_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=2048 \
  -dict=fuzz/settings.dict -artifact_prefix="$build/findings/" -print_final_stats=1 \
  "$work" >"$log" 2>&1
status=$?
set -e
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log"
  echo "FAIL settings-file fuzzing found a fault (input in $build/findings/)" >&2
  exit 1
fi
runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log")
echo "PASS settings-file fuzzing: $runs inputs in ${seconds} s, corpus $(ls "$work" | wc -l) files ($(du -sk "$work" | cut -f1) KiB)"
