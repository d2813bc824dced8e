#!/usr/bin/env bash
# The Linux configuration window for docs/windows.md: `aurelune play` shows it
# under Xvfb while the demo programme plays (into a file: Xvfb has no sound),
# and ImageMagick's import grabs it in the loud section, meters moving.
# Xvfb runs no window manager, so the picture is the window's client area.
#
#   scripts/screenshot-linux.sh [BUILD_DIR] [OUTPUT_PNG]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
output=${2:-docs/screenshots/linux-window.png}
for tool in xvfb-run xwininfo import; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshot-linux: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/aurelune" demo "$work/demo" >/dev/null

XDG_CONFIG_HOME="$work" xvfb-run -a -s "-screen 0 800x800x24" bash -c '
  set -euo pipefail
  "$1" play --output "$2/played.wav" "$2/demo/demo-input.wav" &
  player=$!
  sleep 3.2   # into the loud section of the programme
  window=$(xwininfo -name "TONALITH - Orvandel" | awk "/Window id:/ { print \$4 }")
  import -window "$window" "$3"
  kill -INT "$player"
  wait "$player"' bash "$build/aurelune" "$work" "$output"
echo "wrote $output"
