#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: a generated music-like
# programme through the processor, with a before/after summary. With a file
# argument, processes that file instead (output beside it, .aurelune.wav).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target aurelune dsp_aurelune >/dev/null
if [ $# -ge 1 ]; then
  in=$1
  out="${in%.*}.aurelune.wav"
  ./build/aurelune process "$in" "$out"
  echo "wrote $out"
else
  ./build/aurelune demo aurelune-demo
fi
