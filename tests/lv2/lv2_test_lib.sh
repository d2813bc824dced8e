# Helpers shared by the LV2 host tests. Sourced; expects from CTest:
#   LV2_PATH        the build's folder of bundles (holds aurelune.lv2)
#   AURELUNE        the command-line host, for the player's stream
# Every test works in a scratch folder of its own, removed at exit.

set -euo pipefail

STEREO_URI=https://aurelune.example/lv2/stereo
MONO_URI=https://aurelune.example/lv2/mono

scratch=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-lv2-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The host's own settings file must not take part.
export XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$XDG_CONFIG_HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

ff() { ffmpeg -hide_banner -nostdin -loglevel error -y "$@"; }

# ff_strict ARGS...: ffmpeg that fails on any warning too: its lv2 filter only
# warns about a control symbol the plug-in does not have.
ff_strict() {
    local log="$scratch/ffmpeg.log"
    ffmpeg -hide_banner -nostdin -loglevel warning -y "$@" 2>"$log" || { cat "$log" >&2; return 1; }
    # (A plain WAV file names no channel layout; ffmpeg says which one it takes.)
    if grep -v 'Guessed Channel Layout' "$log" >&2; then fail "ffmpeg warned"; fi
}

# make_input FILE CHANNELS SECONDS [RATE]: a 16-bit test signal with low, middle and
# high tones, noise that differs between the channels and a slow swell, loud
# enough for both compressors to act.
make_input() {
    local file=$1 channels=$2 seconds=$3 rate=${4:-44100}
    local swell='(0.55+0.45*sin(2*PI*0.6*t))'
    local left="$swell*(0.5*sin(2*PI*110*t)+0.3*sin(2*PI*2500*t)+0.25*(random(0)-0.5))"
    local right="$swell*(0.4*sin(2*PI*110*t+0.7)+0.3*sin(2*PI*5200*t)+0.25*(random(1)-0.5))"
    local expr="$left|$right"
    [ "$channels" = 1 ] && expr="$left"
    ff -f lavfi -i "aevalsrc=exprs=$expr:s=$rate:d=$seconds" -c:a pcm_s16le "$file"
}

# A case's settings are the lines "Section|Key|port symbol|value" of a file
# in cases/ (the value as the settings file writes it, which is also the
# port's value); lines starting with # are comments.
cases="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/cases"

# settings_file CASE-FILE INI: the same settings as a file for `aurelune process`.
settings_file() {
    awk -F'|' '
        /^#/ { next }
        NF == 4 { if ($1 != section) { print "[" $1 "]"; section = $1 } print $2 "=" $4 }
    ' "$1" >"$2"
}

# controls CASE-FILE: the ffmpeg lv2 filter's control list, sym=value|...
controls() {
    awk -F'|' '/^#/ { next } NF == 4 { printf "%s%s=%s", sep, $3, $4; sep = "|" }' "$1"
}

# lv2_filter URI CASE-FILE [EXTRA-CONTROLS]: an lv2 filter for a filter graph,
# at the player's latency (steady latency off) and in the "16-bit, dithered"
# output stage (not the default), as `aurelune process` has them.
lv2_filter() {
    local uri=${1/:/\\\\\\:} c
    c=$(controls "$2")
    c="${c:+$c|}steady_latency=0|output_stage=0"
    if [ -n "${3:-}" ]; then c="${c:+$c|}$3"; fi
    printf 'lv2=p=%s%s' "$uri" "${c:+:c=$c}"
}

# process_raw IN CASE-FILE OUT-RAW: the player's stream from `aurelune process`
# (with --keep-delay where process compensates the delay by default), as raw
# 16-bit samples.
process_raw() {
    settings_file "$2" "$scratch/case.ini"
    process_ini_raw "$1" "$scratch/case.ini" "$3"
}

# process_ini_raw IN SETTINGS-FILE OUT-RAW: the same with a settings file as it is.
process_ini_raw() {
    local in=$1 ini=$2 out=$3 keep=()
    # (The help text is read whole first: grep -q stopping early would make a
    # pipe of the two fail now and then.)
    local help
    help=$("$AURELUNE" process --help 2>&1 || true)
    if grep -q -- '--keep-delay' <<<"$help"; then keep=(--keep-delay); fi
    rm -f "$scratch/process.wav"
    "$AURELUNE" process "${keep[@]}" --settings "$ini" "$in" "$scratch/process.wav" >/dev/null
    ff -i "$scratch/process.wav" -f s16le "$out"
}

# same_samples A B WHAT: the two raw files are equal sample for sample.
same_samples() {
    [ -s "$1" ] || fail "$3: no output"
    if ! cmp -s "$1" "$2"; then
        local first
        first=$({ cmp "$1" "$2" || true; } | awk '{ print $5 }' | tr -d ,)
        fail "$3: differs from byte ${first:-?} on ($(stat -c %s "$1") and $(stat -c %s "$2") bytes)"
    fi
    echo "ok: $3"
}
