#!/usr/bin/env bash
# What the README has a newcomer run: ./scripts/demo.sh, then
#   mkdir -p ~/.lv2 && cp -r build/lv2-bundles/aurelune.lv2 ~/.lv2/
# The bundle is removed from the build first, so only demo.sh's own build can
# bring it back; the copy goes into a home folder of the test's own, where
# lv2ls (LV2_PATH unset: ~/.lv2 and the system's folders) must list both
# plug-ins and lv2info must read the stereo one with its window.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "FAIL: $*" >&2; exit 1; }
home=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-demo-home.XXXXXX")
# The demo's folder goes again if this test made it: the documentation's
# tests copy the checkout's top-level folders, and a demo already there
# stops their own `aurelune demo`.
made_demo=1
[ -e aurelune-demo ] && made_demo=0
cleanup() {
    rm -rf "$home"
    if [ "$made_demo" = 1 ]; then rm -rf aurelune-demo; fi
}
trap cleanup EXIT

rm -rf build/lv2-bundles/aurelune.lv2
./scripts/demo.sh >"$home/demo.log" 2>&1 || { cat "$home/demo.log"; fail "demo.sh"; }
HOME=$home bash -c 'mkdir -p ~/.lv2 && cp -r build/lv2-bundles/aurelune.lv2 ~/.lv2/'
for file in manifest.ttl aurelune.ttl presets.ttl aurelune.so aurelune_ui.so; do
    [ -s "$home/.lv2/aurelune.lv2/$file" ] || fail "the copied bundle has no $file"
done
listed=$(HOME=$home env -u LV2_PATH lv2ls)
for uri in https://aurelune.example/lv2/stereo https://aurelune.example/lv2/mono; do
    grep -qx "$uri" <<<"$listed" || fail "lv2ls does not list $uri from ~/.lv2"
done
HOME=$home env -u LV2_PATH lv2info https://aurelune.example/lv2/stereo >"$home/info.txt" ||
    fail "lv2info cannot read the copied bundle"
grep -q 'Binary: .*/.lv2/aurelune.lv2/aurelune_ui.so$' "$home/info.txt" || fail "the copied bundle has no window"
echo "ok: after ./scripts/demo.sh the README's copy installs both plug-ins and the window in ~/.lv2"
