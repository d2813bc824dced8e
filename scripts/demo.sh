#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: a generated music-like
# programme through the processor, with a before/after summary and a picture
# of what the chain did. With a file argument, processes that file instead
# (output and picture beside it: .aurelune.wav, .aurelune.png). It also
# builds the LV2 bundle, build/lv2-bundles/aurelune.lv2, which the README
# has a newcomer copy to ~/.lv2.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target aurelune dsp_aurelune aurelune_plot aurelune_lv2_bundle >/dev/null
if [ $# -ge 1 ]; then
  in=$1
  out="${in%.*}.aurelune.wav"
  picture="${in%.*}.aurelune.png"
  ./build/aurelune process --report --plot "$picture" "$in" "$out"
  echo "wrote $out and $picture"
else
  ./build/aurelune demo --overwrite aurelune-demo   # a run of this script replaces its last demo
fi
