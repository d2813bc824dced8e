#!/usr/bin/env bash
# `cmake --install` of the lv2 component into a fresh prefix gives
# PREFIX/lib/lv2/aurelune.lv2 with the binary and its three descriptions,
# and lilv finds both plug-ins there.
#   bundle_install.sh CMAKE BUILD-FOLDER
set -euo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-lv2-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --component lv2 --prefix "$prefix" >/dev/null
for f in aurelune.so manifest.ttl aurelune.ttl presets.ttl; do
    [ -f "$prefix/lib/lv2/aurelune.lv2/$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done
found=$(LV2_PATH="$prefix/lib/lv2" lv2ls | sort | tr '\n' ' ')
[ "$found" = "https://aurelune.example/lv2/mono https://aurelune.example/lv2/stereo " ] ||
    { echo "FAIL: lv2ls found: $found"; exit 1; }
echo "ok: installed into $prefix/lib/lv2/aurelune.lv2"
