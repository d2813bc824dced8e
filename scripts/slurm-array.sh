#!/usr/bin/env bash
# One Slurm array task of an `aurelune process` batch: share K of N of a list
# of inputs, K being the task's array index. Submit it as
#
#   sbatch --array=0-99 scripts/slurm-array.sh 100 LIST BASE OUTDIR [OPTIONS...]
#
# with N (here 100) as the first argument, so that a task resubmitted alone
# (sbatch --array=7 ... 100 ...) still takes the share it had. LIST names the
# inputs (one a line; add -0 to OPTIONS for a NUL-separated list), all below
# BASE; each output goes to OUTDIR at its input's path below BASE. Every task
# skips the outputs that are already complete, so resubmitting a task that was
# killed, preempted or lost with its node finishes exactly what is missing.
# Each task appends one JSON line per input to OUTDIR/aurelune-log.K.jsonl
# (a file per task: safe on NFS too); AURELUNE_LOG names another file, and
# AURELUNE the program (default: aurelune on the PATH). The task's exit
# status is aurelune's: 0 every input done, 5 some failed, 1/3/4 all failed.
#SBATCH --job-name=aurelune
#SBATCH --cpus-per-task=1
#SBATCH --output=aurelune-%A_%a.out
set -euo pipefail

if [ $# -lt 4 ]; then
  echo "usage: sbatch --array=0-N-1 $0 N LIST BASE OUTDIR [aurelune process options...]" >&2
  exit 2
fi
shards=$1 list=$2 base=$3 outdir=$4
shift 4
: "${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch --array=0-$((shards - 1))}"
task=$SLURM_ARRAY_TASK_ID
# The log goes into OUTDIR, which aurelune makes only after opening the log.
mkdir -p "$outdir"

exec "${AURELUNE:-aurelune}" process --quiet \
  --files-from "$list" --shard "$task/$shards" \
  --keep-folders "$base" --output-dir "$outdir" --skip-existing \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --log "${AURELUNE_LOG:-$outdir/aurelune-log.$task.jsonl}" \
  "$@"
