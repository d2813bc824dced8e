#!/usr/bin/env bash
# Speed of `aurelune tag` beside loudgain (Debian's, libebur128 inside) on
# the same folder of tracks, in one run, for the record (nothing here fails
# on a figure). Each tool tags fresh copies of the same FLAC files, album
# mode (track and album gains, true peak), taken in turn, best of 3:
#
#  1. aurelune tag --jobs N against loudgain on the whole folder, as each
#     is run on an album (loudgain scans one file after another);
#  2. both on one core (taskset), aurelune --jobs 1;
#  3. loudgain run N at a time by GNU parallel, one file each (track gains
#     only: its album gain needs every file in one run), for the record.
#
# Wall-clock and CPU seconds, and audio seconds per CPU second.
#
# Usage: bench/tag_speed.sh [BUILD_FOLDER] [TRACKS] [SECONDS] [JOBS]
# (default 200 tracks of 20 s, JOBS the processor count; CI runs a smaller folder)
set -euo pipefail
build=${1:-build}
tracks=${2:-200}
seconds=${3:-20}
jobs=${4:-$(nproc)}
aurelune="$(cd "$build" && pwd)/aurelune"
[ -x "$aurelune" ] || { echo "no $aurelune; build first" >&2; exit 1; }
command -v loudgain > /dev/null || { echo "no loudgain (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo programme (music-like, speech-like passages, silence) cut into
# tracks of the length asked for, each from another point and level.
"$aurelune" demo "$work/demo" > /dev/null
repeats=$(( (seconds + 7) / 8 + 1 ))
ffmpeg -loglevel error -stream_loop "$repeats" -i "$work/demo/demo-input.wav" -t $((seconds + 8)) \
  -c:a pcm_s16le "$work/long.wav"
mkdir "$work/source"
for i in $(seq 1 "$tracks"); do
  printf '%s\n' "$i"
done | xargs -P "$(nproc)" -I{} sh -c \
  'ffmpeg -loglevel error -ss "$(( {} % 8 ))" -i "$1/long.wav" -t "$2" -af "volume=-$(( {} % 9 ))dB" \
     "$1/source/track-{}.flac"' - "$work" "$seconds"

audio=$((tracks * seconds))
fresh() { rm -rf "$work/run"; cp -r "$work/source" "$work/run"; }
# One timed command: wall-clock and CPU (user + system) seconds.
timed() {
  /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" > /dev/null 2>&1
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}
best() {  # the least wall-clock of the lines given: "wall cpu"
  sort -n | head -n 1
}

declare -A results
for round in 1 2 3; do
  fresh; results[ours_n]+="$(timed "$aurelune" tag -q --album-by folder --jobs "$jobs" "$work"/run/*.flac)"$'\n'
  fresh; results[loudgain]+="$(timed loudgain -q -a -s e "$work"/run/*.flac)"$'\n'
  fresh; results[ours_1]+="$(timed taskset -c 0 "$aurelune" tag -q --album-by folder --jobs 1 "$work"/run/*.flac)"$'\n'
  fresh; results[loudgain_1]+="$(timed taskset -c 0 loudgain -q -a -s e "$work"/run/*.flac)"$'\n'
  if command -v parallel > /dev/null; then
    fresh; results[loudgain_p]+="$(timed sh -c "ls '$work'/run/*.flac | parallel -j $jobs loudgain -q -r -s e {}")"$'\n'
  fi
done

line() {
  local name=$1 key=$2 wall cpu
  read -r wall cpu <<< "$(printf '%s' "${results[$key]}" | grep . | best)"
  printf '  %-44s %8.2f s wall %8.2f s CPU %8.0fx real time per CPU second\n' "$name" "$wall" "$cpu" \
    "$(awk -v a="$audio" -v c="$cpu" 'BEGIN { print (c > 0 ? a / c : 0) }')"
}
echo "tag speed: $tracks tracks of $seconds s (44.1 kHz stereo FLAC, $audio s of audio), album mode, best of 3"
line "aurelune tag --jobs $jobs" ours_n
line "loudgain -a (one file after another)" loudgain
line "aurelune tag --jobs 1, one core" ours_1
line "loudgain -a, one core" loudgain_1
[ -n "${results[loudgain_p]:-}" ] && line "loudgain -r by GNU parallel -j $jobs" loudgain_p
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b / a }'; }
read -r ours_wall _ <<< "$(printf '%s' "${results[ours_n]}" | grep . | best)"
read -r theirs_wall _ <<< "$(printf '%s' "${results[loudgain]}" | grep . | best)"
read -r ours1_wall _ <<< "$(printf '%s' "${results[ours_1]}" | grep . | best)"
read -r theirs1_wall _ <<< "$(printf '%s' "${results[loudgain_1]}" | grep . | best)"
echo "  wall-clock: $(ratio "$ours_wall" "$theirs_wall")x loudgain's with --jobs $jobs, $(ratio "$ours1_wall" "$theirs1_wall")x on one core"
