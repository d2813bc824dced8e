#!/usr/bin/env bash
# Measures every preset on the demo programme: `aurelune demo --settings`
# processes it, ffmpeg's ebur128 filter gives integrated loudness (LUFS),
# loudness range (LU) and true peak (dBTP), and the demo's own summary the
# stereo correlation. The first row is the unprocessed programme, the second
# the defaults. Figures for the table of presets in docs/settings.md.
#
#   scripts/measure-presets.sh [BUILD]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build}/aurelune
[ -x "$cli" ] || { echo "$cli is not built" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-presets.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"

loudness() {
  ffmpeg -hide_banner -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 |
    awk '/Integrated loudness:/ {on = 1} on && /I:/ {i = $2} on && /LRA:/ {r = $2} on && /Peak:/ {p = $2}
         END {printf "%6s LUFS  %4s LU  %5s dBTP", i, r, p}'
}
correlation() { awk -v f="$1" '$1 == f && NF == 5 {print $4}'; }  # the summary's line, not the report's

printf '%-22s %s  %s\n' preset "loudness, range, true peak" correlation
run() {  # name, then the demo's options
  local name=$1; shift
  local summary
  summary=$(XDG_CONFIG_HOME=$work/config "$cli" demo "$@" "$work/$name")
  if [ "$name" = "(input)" ]; then
    printf '%-22s %s  %s\n' "$name" "$(loudness "$work/$name/demo-input.wav")" "$(correlation demo-input.wav <<<"$summary")"
  else
    printf '%-22s %s  %s\n' "$name" "$(loudness "$work/$name/demo-output.wav")" "$(correlation demo-output.wav <<<"$summary")"
  fi
}
run "(input)"
run "(defaults)"
for preset in presets/*.ini; do
  run "$(basename "$preset" .ini)" --settings "$preset"
done
