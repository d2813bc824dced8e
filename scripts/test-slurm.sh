#!/usr/bin/env bash
# A batch on a real scheduler: a one-node Slurm cluster on this machine
# (scripts/local-slurm.sh), an array of four tasks over a generated list of
# 32 files with equal names in different folders (scripts/slurm-array.sh),
# one task cancelled part-way and submitted again. Passes when every output
# is, byte for byte, the file processed alone, no partial or temporary file
# is left, and the logs parse and hold exactly one "written" line per file.
#
#   scripts/test-slurm.sh [BUILD]      (default: build; needs root)
#
# Runs in a network namespace of its own, with only the loopback, so the
# daemons listen on 127.0.0.1 alone and meet no other program's ports.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "test-slurm: needs root (the daemons run as root)" >&2; exit 1; }
[ -x "$build/aurelune" ] || { echo "test-slurm: no $build/aurelune (build first)" >&2; exit 1; }

if [ -z "${AURELUNE_IN_OWN_NETWORK:-}" ]; then
  exec unshare --net env AURELUNE_IN_OWN_NETWORK=1 "$0" "$build"
fi
ip link set lo up
# glibc's getaddrinfo(AI_ADDRCONFIG), which Slurm binds with, wants an
# address besides 127.0.0.1 before it returns any: a second one on the
# loopback, in this namespace only.
ip addr add 127.0.0.2/8 dev lo

# shellcheck source=scripts/local-slurm.sh
source "$root/scripts/local-slurm.sh"
scratch=$(mktemp -d /tmp/aurelune-slurm.XXXXXX)
cleanup() {
  slurm_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*" >&2
  for f in "$scratch"/task-*.out "$SLURM_FOLDER/slurmctld.log" "$SLURM_FOLDER/slurmd.log"; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 15 "$f" >&2; }
  done
  exit 1
}

slurm_start "$scratch/slurm" "$(nproc)"
slurm_wait_idle || fail "the node did not come up"
echo "PASS one-node cluster up (munged, slurmctld, slurmd)"

# 4 folders of 8 tracks, the same 8 names in each; 30 s each, so that a task
# takes long enough to be cancelled in the middle.
cd "$scratch"
for disc in 1 2 3 4; do
  mkdir -p "in/disc$disc"
  for track in 1 2 3 4 5 6 7 8; do
    sox -n -r 44100 -c 2 -b 16 "in/disc$disc/track$track.flac" \
      synth 30 sine $((110 * track + disc)) sine $((220 * disc + 3 * track)) \
      tremolo $((disc + track)) 40 vol 0.$((track + 1)) 2>/dev/null
  done
done
find in -name '*.flac' | sort >list
mkdir out
export AURELUNE=$build/aurelune
submit() {
  sbatch --parsable --array="$1" -D "$scratch" -o "$scratch/task-%a.out" \
    "$root/scripts/slurm-array.sh" 4 list in out --format flac
}

job=$(submit 0-3)
# Task 1 cancelled once two of its eight files are written.
for _ in $(seq 1 600); do
  [ "$(cat out/aurelune-log.1.jsonl 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.02
done
scancel "${job}_1"
slurm_wait_job "$job" || fail "the array did not end"
done_before=$(wc -l <out/aurelune-log.1.jsonl)
[ "$done_before" -ge 2 ] && [ "$done_before" -lt 8 ] ||
  fail "task 1 was to be cancelled part-way; it wrote $done_before of 8"
leftovers=$(find out -name '.*' -type f | wc -l)
[ "$leftovers" -eq 0 ] || fail "the cancelled task left $leftovers temporary files"
[ "$(find out -name '*.flac' | wc -l)" -lt 32 ] || fail "every output exists before the resubmission"
echo "PASS task 1 cancelled after $done_before of its 8 files, nothing partial left"

job=$(submit 1)
slurm_wait_job "$job" || fail "the resubmitted task did not end"
scontrol show job "$job" 2>/dev/null | grep -q 'ExitCode=0:0' || fail "the resubmitted task failed"

# Every output as the file processed alone.
while read -r input; do
  output=out/${input#in/}
  "$build/aurelune" process -q -y "$input" alone.flac
  cmp -s "$output" alone.flac || fail "$output differs from $input processed alone"
done <list
echo "PASS all 32 outputs equal their inputs processed alone"

python3 - list out/aurelune-log.*.jsonl <<'PY' || fail "the logs do not match the outputs"
import json, os, sys
inputs = [line.rstrip("\n") for line in open(sys.argv[1])]
written, skipped = {}, {}
for path in sys.argv[2:]:
    with open(path) as log:
        for text in log:
            assert text.endswith("\n"), f"{path}: a line without its end"
            line = json.loads(text)
            assert set(line) >= {"input", "output", "status", "exit", "reason", "seconds",
                                 "before", "after", "target_lufs", "gain_db", "ceiling_dbtp",
                                 "file", "target_met", "ceiling_met", "tries"}, line
            # Absolute in the log, whatever the list says.
            assert os.path.isabs(line["input"]) and os.path.isabs(line["output"]), line
            line["input"], line["output"] = os.path.relpath(line["input"]), os.path.relpath(line["output"])
            assert line["output"] == "out/" + line["input"][len("in/"):], line
            if line["status"] == "written":
                written[line["input"]] = written.get(line["input"], 0) + 1
                assert os.path.isfile(line["output"]), line
                assert line["exit"] == 0 and line["reason"] is None, line
                assert line["before"]["loudness_lufs"] < 0 and line["after"]["loudness_lufs"] < 0, line
            elif line["status"] == "skipped":
                skipped[line["input"]] = skipped.get(line["input"], 0) + 1
            else:
                raise AssertionError(f"a failure: {line}")
missing = [i for i in inputs if written.get(i) != 1]
assert not missing, f"not exactly one written line: {missing}"
assert set(skipped) <= set(inputs) and len(skipped) >= 2, skipped
print(f"PASS logs: one written line for each of {len(inputs)} files, "
      f"{len(skipped)} skipped on resubmission")
PY
echo "slurm: all passed"
