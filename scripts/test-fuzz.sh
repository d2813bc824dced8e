#!/usr/bin/env bash
# The fuzz targets under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer (float-cast-overflow too; clang from Debian),
# for a bounded time:
#   scripts/test-fuzz.sh [seconds] [decoder-seconds]
# The settings-file targets share `seconds` (default 60); decoder_fuzz (the
# decoding path of cli/audio_files and the meters, from fuzz/decoder-corpus:
# a tenth of a second in every format) runs `decoder-seconds` (default 30)
# after them.
# settings_reader_fuzz (the reader, the profile layer, the numbers, a load
# and a save) takes a third of the time, settings_file_fuzz (the same plus
# audio through a chain and the sane file after it) the rest. Each starts from
# the kept corpus (fuzz/corpus: the cases that once broke the player, and a
# whole default file) in a scratch copy, so the repository's corpus stays
# small; the inputs run and the corpus size are printed at the end. A finding
# stops the run with the input saved in build-fuzz/findings/.
#
# The mutations start from a fixed seed (AURELUNE_FUZZ_SEED, default 1), so
# every run of this script tries the same inputs in the same order, as far as
# its time allows: a red run here is a fault anyone can reproduce, never the
# luck of the draw. AURELUNE_FUZZ_SEED=0 lets libFuzzer pick a new seed, for
# longer runs that look for new faults.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
decoder_seconds=${2:-30}
seed=${AURELUNE_FUZZ_SEED:-1}
build=build-fuzz
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
cc=$(command -v clang-14 || command -v clang)
cxx=$(command -v clang++-14 || command -v clang++)

CC=$cc CXX=$cxx cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURELUNE_FUZZ=ON \
  -DAURELUNE_TESTS=OFF -DAURELUNE_BENCHMARKS=OFF -DAURELUNE_CLI=ON -DAURELUNE_QT=OFF -DAURELUNE_LV2=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target settings_reader_fuzz settings_file_fuzz decoder_fuzz

work=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"

# fuzz TARGET SECONDS SEEDS [libFuzzer options...]
fuzz() {
  local target=$1 time=$2 seeds=$3 corpus="$work/$1" log="$build/$1.log" status
  shift 3
  mkdir -p "$corpus"
  cp "$seeds"/* "$corpus/"
  set +e
  # The targets' settings files go to memory when it can: every save is
  # forced to disk, which on a disk costs more than the rest of an input.
  TMPDIR=$(if [ -d /dev/shm ] && [ -w /dev/shm ]; then echo /dev/shm; else echo "${TMPDIR:-/tmp}"; fi) \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/fuzz/$target" -seed="$seed" -max_total_time="$time" -timeout=30 -rss_limit_mb=2048 \
    "$@" -artifact_prefix="$build/findings/" -print_final_stats=1 \
    "$corpus" >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    echo "FAIL $target found a fault (input in $build/findings/)" >&2
    exit 1
  fi
  local runs
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log")
  echo "PASS $target: $runs inputs in $time s (seed $seed), corpus $(ls "$corpus" | wc -l) files ($(du -sk "$corpus" | cut -f1) KiB)"
}

reader_time=$(( seconds / 3 > 0 ? seconds / 3 : 1 ))
fuzz settings_reader_fuzz "$reader_time" fuzz/corpus -max_len=2048 -dict=fuzz/settings.dict
fuzz settings_file_fuzz $(( seconds - reader_time > 0 ? seconds - reader_time : 1 )) fuzz/corpus \
  -max_len=2048 -dict=fuzz/settings.dict
# Files up to 64 kB: the seeds are a few kB, and a mutation that grows one
# has room for more packets, pages and frames.
fuzz decoder_fuzz "$decoder_seconds" fuzz/decoder-corpus -max_len=65536
