#!/usr/bin/env bash
# Speed of the command-line tool beside its peers, in one run, for the
# record (nothing here fails on a figure):
#
#  1. `aurelune analyze` against `ffmpeg -af ebur128=peak=true` on the same
#     file (600 s of 48 kHz stereo), both on one core: CPU seconds, the
#     least of 3 runs taken in turn with the next item's;
#  2. `process --report --plot` against plain `process` on that file, on one
#     core: CPU seconds, the same way, and their ratio;
#  3. a delivery to MP3 on one core (120 s of that file): plain `process`,
#     `process --loudness -14` (the chain pass, the gain search, the file
#     encoded, decoded back and checked, again where it missed) and ffmpeg's
#     two-pass loudnorm (measure, then apply in its linear mode), CPU
#     seconds, the least of 3 taken in turn;
#  4. `process --jobs N` (N: the processor count) over a batch of files, the
#     engine in threads against the plug-in library in worker processes
#     (--plugin, the way every batch ran before), wall-clock and CPU time,
#     best of 3 taken in turn, outputs compared.
#
# Usage: bench/cli_speed.sh [BUILD_FOLDER] [SECONDS] [FILES]
set -euo pipefail
build=${1:-build}
seconds=${2:-600}
files=${3:-24}
aurelune="$build/aurelune"
plugin="$build/dsp_aurelune.so"
[ -x "$aurelune" ] || { echo "no $aurelune; build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo programme (music, speech-like passages, silence, out-of-phase
# stereo) repeated to the length asked for, at 48 kHz.
"$aurelune" demo "$work/demo" >/dev/null
repeats=$(( (seconds + 7) / 8 ))
ffmpeg -loglevel error -stream_loop $((repeats - 1)) -i "$work/demo/demo-input.wav" \
  -t "$seconds" -ar 48000 -c:a pcm_s16le "$work/long.wav"

# One core: the last of those this process may run on (the first is where
# other benchmarks and interrupts tend to land).
core=$(taskset -pc $$ | sed 's/.*: *//; s/.*[,-]//')
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a ? b : a) }'; }
# CPU seconds (user + system) of one run of a command on that core.
cpu() {
  local TIMEFORMAT='%U %S'
  { time taskset -c "$core" "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}

echo "load before: $(uptime)"
# Taken in turn, three rounds, the least of each: all four see the same load.
analyze="" ffmpeg_ebur128="" plain="" reported=""
for _ in 1 2 3; do
  analyze=$(best "$analyze" "$(cpu "$aurelune" analyze "$work/long.wav")")
  ffmpeg_ebur128=$(best "$ffmpeg_ebur128" "$(cpu ffmpeg -nostats -hide_banner -i "$work/long.wav" \
    -af ebur128=peak=true -f null -)")
  plain=$(best "$plain" "$(cpu "$aurelune" process -q -y "$work/long.wav" "$work/out.wav")")
  reported=$(best "$reported" "$(cpu "$aurelune" process -q -y --report --plot "$work/out.png" \
    "$work/long.wav" "$work/out.wav")")
done

# A delivery to MP3: two minutes, the least of three taken in turn.
ffmpeg -loglevel error -i "$work/long.wav" -t 120 -c:a pcm_s16le "$work/two.wav"
loudnorm_twice() {
  local measured
  measured=$(ffmpeg -nostats -hide_banner -i "$1" -af loudnorm=I=-14:TP=-1:print_format=json -f null - 2>&1 |
    sed -n '/^{/,/^}/p')
  local value
  value() { printf '%s' "$measured" | sed -n "s/.*\"$1\" : \"\([^\"]*\)\".*/\1/p"; }
  ffmpeg -nostats -hide_banner -y -i "$1" -af "loudnorm=I=-14:TP=-1:linear=true:measured_I=$(value input_i):measured_TP=$(value input_tp):measured_LRA=$(value input_lra):measured_thresh=$(value input_thresh):offset=$(value target_offset)" \
    -ar 48000 -c:a libmp3lame -q:a 2.7 "$2"
}
plainMp3="" loudMp3="" loudnorm=""
for _ in 1 2 3; do
  plainMp3=$(best "$plainMp3" "$(cpu "$aurelune" process -q -y "$work/two.wav" "$work/two.mp3")")
  loudMp3=$(best "$loudMp3" "$(cpu "$aurelune" process -q -y --loudness -14 "$work/two.wav" "$work/two-14.mp3")")
  loudnorm=$(best "$loudnorm" "$(cpu bash -c "$(declare -f loudnorm_twice); loudnorm_twice '$work/two.wav' '$work/two-ln.mp3'")")
done

# The batch: a minute each, every file a little different (another stretch
# of the long file).
mkdir -p "$work/in" "$work/threads" "$work/workers"
for i in $(seq 1 "$files"); do
  ffmpeg -loglevel error -ss $(( (i * 7) % (seconds > 60 ? seconds - 60 : 1) )) -t 60 \
    -i "$work/long.wav" -c:a pcm_s16le "$work/in/track$i.wav"
done
cores=$(nproc)
# Taken in turn, three rounds, so that both see the same load: the best
# wall-clock time, and the least CPU time (user + system, all processors),
# which a busy machine disturbs less.
threads="" workers="" threadsCpu="" workersCpu=""
batch() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1, $2 + $3 }'
}
for _ in 1 2 3; do
  read -r t c < <(batch "$aurelune" process -q -y --jobs "$cores" --output-dir "$work/threads" "$work"/in/*.wav)
  threads=$(best "$threads" "$t")
  threadsCpu=$(best "$threadsCpu" "$c")
  if [ -e "$plugin" ]; then
    read -r t c < <(batch "$aurelune" process -q -y --jobs "$cores" --plugin "$plugin" \
      --output-dir "$work/workers" "$work"/in/*.wav)
    workers=$(best "$workers" "$t")
    workersCpu=$(best "$workersCpu" "$c")
  fi
done
if [ -e "$plugin" ]; then
  for i in $(seq 1 "$files"); do
    cmp -s "$work/threads/track$i.wav" "$work/workers/track$i.wav" ||
      { echo "track$i.wav: the threads and the workers differ" >&2; exit 1; }
  done
fi
echo "load after:  $(uptime)"

awk -v pm="$plainMp3" -v lm="$loudMp3" -v ln="$loudnorm" 'BEGIN {
  printf "a delivery to MP3, one core, 120 s of 48 kHz stereo, CPU seconds (best of 3):\n"
  printf "  aurelune process                 %6.2f s  %6.0fx real time\n", pm, 120 / pm
  printf "  aurelune process --loudness -14  %6.2f s  %6.0fx real time  (%.2f of plain process)\n", lm, 120 / lm, pm / lm
  printf "  ffmpeg loudnorm, two passes      %6.2f s  %6.0fx real time  (--loudness takes %.2f of its time)\n", ln, 120 / ln, lm / ln
}'
awk -v s="$seconds" -v a="$analyze" -v f="$ffmpeg_ebur128" -v p="$plain" -v r="$reported" \
    -v files="$files" -v cores="$cores" -v t="$threads" -v w="$workers" -v core="$core" \
    -v tc="$threadsCpu" -v wc="$workersCpu" 'BEGIN {
  printf "one core (cpu %s), %d s of 48 kHz stereo, CPU seconds (best of 3):\n", core, s
  printf "  aurelune analyze                 %6.2f s  %6.0fx real time\n", a, s / a
  printf "  ffmpeg -af ebur128=peak=true     %6.2f s  %6.0fx real time  (analyze takes %.2f of it)\n", f, s / f, a / f
  printf "  aurelune process                 %6.2f s  %6.0fx real time\n", p, s / p
  printf "  aurelune process --report --plot %6.2f s  %6.0fx real time  (%.2f times plain process)\n", r, s / r, r / p
  printf "%d files of 60 s, --jobs %d on %d processors, wall-clock and CPU seconds (best of 3):\n", files, cores, cores
  printf "  engine, in threads               %6.2f s  %6.0fx real time  %6.2f s CPU\n", t, files * 60 / t, tc
  if (w != "")
    printf "  --plugin, worker processes       %6.2f s  %6.0fx real time  %6.2f s CPU  (threads: %.2f of the time, %.2f of the CPU; outputs identical)\n", w, files * 60 / w, wc, t / w, tc / wc
}'
