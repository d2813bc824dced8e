#!/usr/bin/env bash
# Throughput of a Slurm job array against one process: the same list of
# files processed by an array of TASKS tasks of one processor each on a
# one-node cluster of this machine (scripts/local-slurm.sh,
# scripts/slurm-array.sh), and by one `aurelune process --jobs TASKS`, both
# with the same options (shares of a list, folders kept, --skip-existing,
# --log), in the same run, outputs compared; and by TASKS plain processes
# of this shell taking the same shares; and by an array of four times as
# many, smaller shares, TASKS at a time. An array is timed from its
# submission to the end of its last task, so the scheduler's own overhead is
# in its figure; an array of TASKS empty tasks gives that overhead alone.
#
# Usage: bench/slurm_throughput.sh [BUILD] [FILES] [SECONDS] [TASKS] [ROUNDS]
# (default build 32 60 nproc 2; the FILES are generated once and listed
# four times, under four folders, to give the tasks minutes of audio
# without gigabytes of input). Needs root; runs in a network namespace of
# its own with only the loopback.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
files=${2:-32}
seconds=${3:-60}
tasks=${4:-$(nproc)}
rounds=${5:-2}
[ "$(id -u)" -eq 0 ] || { echo "slurm_throughput: needs root" >&2; exit 1; }
if [ -z "${AURELUNE_IN_OWN_NETWORK:-}" ]; then
  exec unshare --net env AURELUNE_IN_OWN_NETWORK=1 "$0" "$build" "$files" "$seconds" "$tasks" "$rounds"
fi
ip link set lo up
ip addr add 127.0.0.2/8 dev lo  # see scripts/test-slurm.sh
# shellcheck source=scripts/local-slurm.sh
source "$root/scripts/local-slurm.sh"
# TMPDIR=/dev/shm keeps the disk out of the figures.
work=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-slurm-bench.XXXXXX")
trap 'slurm_stop; rm -rf "$work"' EXIT
slurm_start "$work/slurm" "$(nproc)"
slurm_wait_idle

cd "$work"
mkdir -p in/source
for i in $(seq 1 "$files"); do
  sox -n -r 44100 -c 2 -b 16 "in/source/track$i.wav" synth "$seconds" \
    pinknoise sine $((200 + 7 * i)) sine $((300 + 11 * i)) remix 1,2v0.5 2,3v0.5 vol 0.3 2>/dev/null
done
for copy in 1 2 3 4; do
  mkdir -p "in/copy$copy"
  for i in $(seq 1 "$files"); do ln -s ../source/track$i.wav "in/copy$copy/track$i.wav"; done
done
find in/copy* -name '*.wav' | sort >list
inputs=$(wc -l <list)
audio=$((inputs * seconds))
export AURELUNE=$build/aurelune
now() { date +%s.%N; }

echo "load before: $(uptime)"
for round in $(seq 1 "$rounds"); do
  rm -rf one array small plain
  mkdir one array small plain
  # Odd rounds the one process first, even rounds the array first: neither
  # always runs on the other's dirty pages.
  run_one() {
    local from
    from=$(now)
    "$build/aurelune" process --quiet --files-from list --keep-folders in --output-dir one \
      --skip-existing --jobs "$tasks" --log one/log.jsonl
    one_time=$(awk -v a="$from" -v b="$(now)" 'BEGIN { print b - a }')
  }
  run_array() {
    local from job
    from=$(now)
    job=$(sbatch --parsable --array=0-$((tasks - 1)) -o /dev/null \
      "$root/scripts/slurm-array.sh" "$tasks" list in array)
    slurm_wait_job "$job"
    array_time=$(awk -v a="$from" -v b="$(now)" 'BEGIN { print b - a }')
  }
  # The same shares as plain processes of this shell: the array's figure
  # without the scheduler, and in the one process's CPU share (the kernel's
  # autogroups give each session an equal share when the machine is busy,
  # and each Slurm task is a session of its own).
  run_plain() {
    local from k
    from=$(now)
    for k in $(seq 0 $((tasks - 1))); do
      "$build/aurelune" process --quiet --files-from list --shard "$k/$tasks" --keep-folders in \
        --output-dir plain --skip-existing --jobs 1 --log "plain/log.$k.jsonl" &
    done
    wait
    plain_time=$(awk -v a="$from" -v b="$(now)" 'BEGIN { print b - a }')
  }
  # Four times as many shares, TASKS at a time (--array=...%TASKS): a task
  # that the machine slows holds up a quarter as much.
  run_small() {
    local from job
    from=$(now)
    job=$(sbatch --parsable --array=0-$((4 * tasks - 1))%"$tasks" -o /dev/null \
      "$root/scripts/slurm-array.sh" $((4 * tasks)) list in small)
    slurm_wait_job "$job"
    small_time=$(awk -v a="$from" -v b="$(now)" 'BEGIN { print b - a }')
  }
  if [ $((round % 2)) -eq 1 ]; then
    run_one; run_array; run_small; run_plain
  else
    run_plain; run_small; run_array; run_one
  fi
  end=$(now)
  job=$(sbatch --parsable --array=0-$((tasks - 1)) -o /dev/null --wrap true)
  slurm_wait_job "$job"
  empty=$(now)
  while read -r input; do
    cmp -s "one/${input#in/}" "array/${input#in/}" && cmp -s "one/${input#in/}" "small/${input#in/}" &&
      cmp -s "one/${input#in/}" "plain/${input#in/}" ||
      { echo "${input#in/} differs" >&2; exit 1; }
  done <list
  awk -v one="$one_time" -v array="$array_time" -v small="$small_time" -v plain="$plain_time" -v c="$end" -v d="$empty" -v audio="$audio" \
      -v tasks="$tasks" -v inputs="$inputs" -v round="$round" 'BEGIN {
    overhead = d - c
    printf "round %d: %d files, %d s of audio\n", round, inputs, audio
    printf "  --jobs %d, one process:  %6.2f s, %6.0fx real time\n", tasks, one, audio / one
    printf "  array of %d tasks:       %6.2f s, %6.0fx real time: %.2f of one process\n", tasks, array, audio / array, one / array
    printf "  array of %d tasks, %d at a time: %6.2f s, %6.0fx real time: %.2f of one process\n", 4 * tasks, tasks, small, audio / small, one / small
    printf "  %d plain processes:      %6.2f s, %6.0fx real time: %.2f of one process\n", tasks, plain, audio / plain, one / plain
    printf "  array of %d empty tasks: %6.2f s (the scheduler alone)\n", tasks, overhead
  }'
done
echo "load after:  $(uptime)"
echo "outputs of the arrays, the plain processes and the one process identical"
