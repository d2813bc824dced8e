#!/usr/bin/env bash
# Peak memory (maximum resident set size, /usr/bin/time -v) and time of
# `aurelune analyze` and `aurelune process --report --plot` on 60 s and on
# 60 min of the demo programme (44.1 kHz stereo, looped), from a built tree:
#   scripts/measure-analysis-memory.sh [BUILD]   (default: build)
# The figures should be the same for both lengths, beyond the picture's data.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/aurelune
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" demo "$work/demo" >/dev/null
# The programme is 8 s: 60 s is 7.5 of it, 60 min 450.
sox "$work/demo/demo-input.wav" "$work/minute.wav" repeat 7 trim 0 60
sox "$work/demo/demo-input.wav" "$work/hour.wav" repeat 449 trim 0 3600

measure() {
  local label=$1
  shift
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"
  local rss seconds
  rss=$(sed -nE 's/^\s*Maximum resident set size \(kbytes\): ([0-9]+)/\1/p' "$work/time.txt")
  seconds=$(sed -nE 's/^\s*Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (.*)/\1/p' "$work/time.txt")
  printf '%-44s %8d KiB   %s\n' "$label" "$rss" "$seconds"
}

printf '%-44s %12s   %s\n' "run" "peak memory" "wall time"
for length in minute hour; do
  measure "analyze, 60 $([ $length = minute ] && echo s || echo min)" \
    "$cli" analyze "$work/$length.wav"
  measure "process --report --plot, 60 $([ $length = minute ] && echo s || echo min)" \
    "$cli" process --report --plot "$work/$length.png" "$work/$length.wav" "$work/$length-out.wav"
done
