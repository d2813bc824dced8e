#!/usr/bin/env bash
# run() is real-time clean: lv2_realtime_runs (64 runs of both plug-ins, see
# realtime_runs.cpp) counts no allocation and no mutex lock, and under strace
# no system call falls between its two getppid marks.
#   realtime_runs.sh LV2_REALTIME_RUNS LV2-BINARY
set -euo pipefail
program=$1 binary=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-lv2-realtime.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$program" "$binary" || fail "allocations or locks in run()"
# Without strace the system-call half cannot be checked: CTest reports the
# test skipped (code 77), not passed.
if ! strace -o /dev/null /bin/true 2>/dev/null; then
    echo "SKIP: strace cannot trace here, so no system call was looked for"
    exit 77
fi
strace -f -o "$scratch/trace" "$program" "$binary" >/dev/null
awk '/getppid\(/ { marks++; next } marks == 1 { print }' "$scratch/trace" >"$scratch/between"
[ "$(grep -c 'getppid(' "$scratch/trace")" = 2 ] || fail "the marks are not in the trace"
if [ -s "$scratch/between" ]; then cat "$scratch/between" >&2; fail "system calls in run()"; fi
echo "ok: no system call in 64 runs"
