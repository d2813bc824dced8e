#!/usr/bin/env bash
# The release packages as users get them:
#   1. scripts/package.sh builds aurelune_VERSION_amd64.deb and
#      aurelune-VERSION-win32.zip into dist/
#   2. lintian on the .deb: no errors (warnings are shown)
#   3. apt-get install ./dist/aurelune_*.deb, which pulls its dependencies;
#      the installed aurelune finds its plug-in in /usr/lib/aurelune and
#      processes the demo programme, man finds its page, and lv2ls lists
#      the LV2 bundle when the package has one
#   4. dpkg -r removes every file the package installed
#   5. the zip holds exactly the DLL, README.txt, LICENSE and the presets,
#      and the DLL taken out of it passes the Windows tests under Wine,
#      its version resource included
#   6. the installer, under Wine in a fresh prefix (scripts/test-installer.sh):
#      silent installs, a second over the first, a loaded DLL refused, the
#      delivery presets under their ceiling, the uninstaller, finding the player
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

step() { printf '\n=== %s\n' "$*"; }
fail() { echo "FAIL $*" >&2; exit 1; }

for tool in lintian dpkg apt-get unzip man flock; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

step "packages"
./scripts/package.sh
version=$(sed -nE 's/^project\(Aurelune VERSION ([0-9.]+) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
deb=$root/dist/aurelune_${version}_amd64.deb
zip=$root/dist/aurelune-${version}-win32.zip
setup=$root/dist/aurelune-${version}-win32-setup.exe
[ -f "$deb" ] || fail "$deb was not made"
[ -f "$zip" ] || fail "$zip was not made"
[ -f "$setup" ] || fail "$setup was not made"

step "lintian"
# Tags of the experimental and pedantic levels are left out; errors fail.
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" | grep -v '^N:' || true
lintian --fail-on error "$deb" >/dev/null || fail "lintian reports errors on $deb"
echo "PASS lintian: no errors"

work=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One installed copy at a time on this machine, whoever runs this.
exec 9>/tmp/aurelune-installed-package.lock
flock 9

step "install the .deb"
lv2_before=$(command -v lv2ls >/dev/null && lv2ls 2>/dev/null | sort || true)
if dpkg-query -W -f='${Status}' aurelune 2>/dev/null | grep -q 'install ok installed'; then
  dpkg -r aurelune >/dev/null
fi
export DEBIAN_FRONTEND=noninteractive
flock /tmp/apt.lock apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg-query -W -f='${Version}' aurelune | grep -qx "$version" || fail "aurelune $version is not installed"
echo "PASS apt-get install $(basename "$deb")"
installed_files=$(dpkg -L aurelune)

cli=/usr/bin/aurelune
out=$("$cli" --version)
grep -qx "aurelune $version" <<<"$out" || fail "--version says: $out"
mkdir -p "$work/config"
out=$(XDG_CONFIG_HOME=$work/config "$cli" info)
grep -qx "plug-in:     /usr/lib/aurelune/dsp_aurelune.so" <<<"$out" || fail "info: $out"
(cd "$work" && XDG_CONFIG_HOME=$work/config "$cli" demo demo)
[ -s "$work/demo/demo-output.wav" ] || fail "the installed aurelune wrote no demo output"
XDG_CONFIG_HOME=$work/config "$cli" process --settings /usr/share/aurelune/presets/broadcast-loud.ini \
  "$work/demo/demo-input.wav" "$work/preset.wav"
[ -s "$work/preset.wav" ] || fail "no output with a preset"
[ "$(man -w aurelune)" = /usr/share/man/man1/aurelune.1.gz ] || fail "man does not find aurelune(1)"
echo "PASS the installed aurelune finds its plug-in and processes the demo programme"

# The station's service: its unit where systemd looks, checked by systemd's
# own verifier, and the example configuration that ships is one it takes.
unit=/usr/lib/systemd/system/aurelune-station@.service
[ -f "$unit" ] || fail "no $unit in the package"
if command -v systemd-analyze >/dev/null; then
  complaints=$(systemd-analyze verify "$unit" 2>&1 | grep 'aurelune-station' || true)
  [ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"
fi
XDG_CONFIG_HOME=$work/config "$cli" station --check /usr/share/doc/aurelune/station-example.ini >/dev/null ||
  fail "the installed aurelune does not take its example station"
echo "PASS the station's unit and example configuration"

lv2_uris=""
if grep -q '^/usr/lib/lv2/.' <<<"$installed_files"; then
  command -v lv2ls >/dev/null || fail "lv2ls is missing (lilv-utils)"
  # The plug-ins the installed bundles describe, as lv2ls must list them.
  for manifest in $(grep -E '^/usr/lib/lv2/[^/]+/manifest\.ttl$' <<<"$installed_files"); do
    lv2_uris+=$(awk '/^<[^>]+>$/ {subject = $1} /a lv2:Plugin/ {print substr(subject, 2, length(subject) - 2)}' "$manifest")$'\n'
  done
  lv2_uris=$(grep . <<<"$lv2_uris" || true)
  [ -n "$lv2_uris" ] || fail "the installed LV2 bundle describes no plug-in"
  listed=$(lv2ls 2>/dev/null)
  for uri in $lv2_uris; do
    grep -qxF "$uri" <<<"$listed" || fail "lv2ls does not list $uri"
  done
  grep -qF "doap:revision \"$version\"" $(grep -E '^/usr/lib/lv2/.*\.ttl$' <<<"$installed_files") ||
    fail "the LV2 bundle's metadata does not give version $version"
  echo "PASS lv2ls lists $(tr '\n' ' ' <<<"$lv2_uris")and the bundle states version $version"
else
  echo "(the package has no LV2 bundle)"
fi

step "remove the .deb"
dpkg -r aurelune >/dev/null
left=""
while IFS= read -r path; do
  [ -e "$path" ] || continue
  # Folders the package shares with others stay, its own must go.
  if [ -d "$path" ]; then
    case "$path" in /usr/lib/aurelune* | /usr/share/aurelune* | /usr/share/doc/aurelune* | /usr/lib/lv2/?*) left+="$path " ;; esac
  else
    left+="$path "
  fi
done <<<"$installed_files"
[ -z "$left" ] || fail "dpkg -r left: $left"
listed=$(command -v lv2ls >/dev/null && lv2ls 2>/dev/null || true)
for uri in $lv2_uris; do
  grep -qxF "$uri" <<<"$lv2_before" || ! grep -qxF "$uri" <<<"$listed" || fail "lv2ls still lists $uri"
done
echo "PASS dpkg -r removes every file"
flock -u 9

step "the Windows zip"
expected=$( (printf '%s\n' LICENSE README.txt dsp_aurelune.dll presets/ presets/delivery/
             for preset in presets/*.ini presets/delivery/*.ini; do echo "$preset"; done) | sort)
actual=$(unzip -Z1 "$zip" | sort)
[ "$actual" = "$expected" ] || fail "the zip holds:
$actual
expected:
$expected"
echo "PASS the zip holds exactly: $(tr '\n' ' ' <<<"$actual")"
unzip -q "$zip" -d "$work/zip"
for preset in presets/*.ini presets/delivery/*.ini; do
  cmp -s "$preset" "$work/zip/$preset" || fail "$preset differs in the zip"
done
cmp -s LICENSE "$work/zip/LICENSE" || fail "LICENSE differs in the zip"
grep -q "Plugins" "$work/zip/README.txt" || fail "README.txt does not say where the DLL goes"
./scripts/test-windows.sh --dll "$work/zip/dsp_aurelune.dll"

step "the Windows installer"
./scripts/test-installer.sh "$setup" "$zip"

echo
echo "package tests passed"
