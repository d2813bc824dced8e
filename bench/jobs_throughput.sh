#!/usr/bin/env bash
# Throughput of `aurelune process --jobs`: 32 files of a minute of 44.1 kHz
# stereo, processed with one job and with one job per processor, in the same
# run, files to files. Prints both times, the real-time factors and the
# speed-up against the processor count, with the machine's load before and
# after (the figures mean little on a busy machine).
#
# Usage: bench/jobs_throughput.sh [BUILD_FOLDER] [FILES] [SECONDS] [JOBS]
# (JOBS: of the parallel run; default the processor count)
set -euo pipefail
build=${1:-build}
files=${2:-32}
seconds=${3:-60}
aurelune="$build/aurelune"
[ -x "$aurelune" ] || { echo "no $aurelune; build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/one" "$work/many"
# Music-like programmes, each a little different: pink noise under a chord
# whose notes move from file to file.
for i in $(seq 1 "$files"); do
  sox -n -r 44100 -c 2 -b 16 "$work/in/track$i.wav" synth "$seconds" \
    pinknoise sine $((200 + 7 * i)) sine $((300 + 11 * i)) remix 1,2v0.5 2,3v0.5 vol 0.3
done

cores=$(nproc)
jobs=${4:-$cores}
audio=$((files * seconds))
now() { date +%s.%N; }
echo "load before: $(uptime)"
start=$(now)
"$aurelune" process -q --jobs 1 --output-dir "$work/one" "$work"/in/*.wav
middle=$(now)
"$aurelune" process -q --jobs "$jobs" --output-dir "$work/many" "$work"/in/*.wav
end=$(now)
echo "load after:  $(uptime)"
for i in $(seq 1 "$files"); do
  cmp -s "$work/one/track$i.wav" "$work/many/track$i.wav" ||
    { echo "track$i.wav differs between --jobs 1 and --jobs $jobs" >&2; exit 1; }
done
awk -v a="$start" -v b="$middle" -v c="$end" -v audio="$audio" -v cores="$cores" -v jobs="$jobs" -v files="$files" 'BEGIN {
  one = b - a; many = c - b
  printf "%d files, %d s of audio, %d processors\n", files, audio, cores
  printf "--jobs 1:  %6.2f s, %6.1fx real time\n", one, audio / one
  printf "--jobs %d: %6.2f s, %6.1fx real time\n", jobs, many, audio / many
  printf "speed-up %.2f = %.2f of the processor count (outputs identical)\n", one / many, one / many / cores
}'
