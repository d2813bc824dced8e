#!/usr/bin/env bash
# The Windows installer as users run it, under Wine in a fresh prefix, with
# scratch player folders:
#   1. its version resource gives the version of CMakeLists.txt
#   2. a silent install (/S /D=FOLDER, a folder with blanks in its name)
#      puts exactly the zip's files, byte for byte, into FOLDER\Plugins
#      (the DLL) and FOLDER\Plugins\Aurelune (README, licence, presets),
#      with its uninstaller and one uninstall entry
#   3. the installed DLL passes the test host in full: records, version
#      resource, window, audio against the reference
#   4. a second install over the first
#   5. while a player holds the DLL loaded, the installer refuses: status 2,
#      the reason on its standard error, nothing written
#   6. with each preset of presets\delivery as C:\tonalith.ini the DLL's
#      output stays under their -1 dBTP ceiling, measured by a 16x
#      windowed-sinc reconstruction of our own (tests/win32/true_peak.py);
#      with broadcast-loud.ini (no [Delivery] section) the same programme
#      goes over it
#   7. the uninstaller leaves C:\tonalith.ini and a file of the user's and
#      removes everything else it installed, its entry too
#   8. without /D= the installer finds the player by Winamp's registry key,
#      by Winamp's uninstall entry, in the usual folder, or refuses; /D= may
#      name the Plugins folder itself
#
#   scripts/test-installer.sh SETUP.exe ZIP
#
# The test host comes from build-win (scripts/test-windows.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -eq 2 ] || { echo "usage: $0 SETUP.exe ZIP" >&2; exit 2; }
setup=$(realpath "$1")
zip=$(realpath "$2")
build=build-win
host_exe=$build/tests/win32/win32_test_host.exe
python=/usr/bin/python3
ceiling=-1

step() { printf '\n=== %s\n' "$*"; }
fail() { echo "FAIL $*" >&2; exit 1; }
pass() { echo "PASS $*"; }

for tool in wine wineboot wineserver xvfb-run unzip "$python"; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -x "$host_exe" ] || cmake --build "$build" --target win32_test_host >/dev/null
data=$build/win32-test-data
[ -f "$data/reference.wav" ] || ctest --test-dir "$build" -R '^win32_reference_audio$' --output-on-failure >/dev/null

step "Wine prefix"
work=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-installer.XXXXXX")
export WINEPREFIX="$work/prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
holder=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
timeout 180 wineboot --init >/dev/null 2>&1 || fail "wineboot could not set up the prefix"
wineserver -w
[ -d /usr/share/wine/fonts ] && cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
drive_c=$WINEPREFIX/drive_c
echo "prefix $WINEPREFIX ready"

# A Windows path under C: as the Unix path of the prefix.
unix_path() { local p=${1#C:\\}; echo "$drive_c/${p//\\//}"; }
# Runs the installer (or any program) and waits for every process it left.
run_wine() { local status=0; timeout 120 wine "$@" || status=$?; wineserver -w; return $status; }
# /D=FOLDER as a user types it: the installer takes the rest of its command
# line, blanks and all, unquoted, so the folder goes to Wine as words (Wine
# would quote a word with blanks, and /D= in quotes is no option).
folder_option() { read -r -a words <<<"/D=$1"; }
install_silent() {  # install_silent FOLDER
  folder_option "$1"
  run_wine "$setup" /S "${words[@]}"
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Aurelune'
registry_value() {  # registry_value KEY NAME: the value's data, empty when absent
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -nE "s/^ +$2 +REG_[A-Z_]+ +//p"
}

step "version resource of $(basename "$setup")"
wine "$host_exe" --installer-version "$(winepath -w "$setup")" | tr -d '\r' | grep -E '^(PASS|FAIL)' ||
  fail "the installer's version resource"

step "silent install into a scratch player folder"
player='C:\Program Files\Scratch Player'
player_unix=$(unix_path "$player")
mkdir -p "$player_unix"
install_silent "$player" || fail "the silent install ended with status $?"
plugins=$player_unix/Plugins
unzip -q "$zip" -d "$work/zip"
expected=$( (echo dsp_aurelune.dll; echo "Aurelune/Uninstall Aurelune.exe"
             cd "$work/zip" && find . -type f ! -name dsp_aurelune.dll | sed 's|^\./|Aurelune/|') | sort)
installed_files() { (cd "$plugins" && find . -type f | sed 's|^\./||' | sort); }
[ "$(installed_files)" = "$expected" ] || fail "the Plugins folder holds:
$(installed_files)
expected:
$expected"
cmp -s "$plugins/dsp_aurelune.dll" "$work/zip/dsp_aurelune.dll" || fail "the installed DLL is not the zip's"
(cd "$work/zip" && find . -type f ! -name dsp_aurelune.dll) | while read -r file; do
  cmp -s "$work/zip/$file" "$plugins/Aurelune/$file" || fail "${file#./} is not the zip's"
done
[ "$(registry_value "$uninstall_key" InstallLocation)" = "$player\\Plugins\\Aurelune" ] ||
  fail "the uninstall entry names '$(registry_value "$uninstall_key" InstallLocation)'"
[ "$(registry_value "$uninstall_key" QuietUninstallString)" = "\"$player\\Plugins\\Aurelune\\Uninstall Aurelune.exe\" /S" ] ||
  fail "the uninstall entry's quiet command is '$(registry_value "$uninstall_key" QuietUninstallString)'"
pass "silent install: $(wc -l <<<"$expected") files, the zip's byte for byte, and the uninstall entry"

installed_dll="$plugins/dsp_aurelune.dll"
host_run() {  # the test host in full on the installed DLL
  local status=0
  xvfb-run -a -s "-screen 0 1024x768x24" timeout 300 wine "$host_exe" "$installed_dll" \
    --input "$data/input.wav" --reference "$data/reference.wav" --meters "$data/meters.txt" \
    >"$work/host.log" 2>&1 || status=$?
  summary=$(tr -d '\r' <"$work/host.log" | grep -E '^[0-9]+ passed, [0-9]+ failed$' || true)
  [ "$status" -eq 0 ] || { tr -d '\r' <"$work/host.log" | grep -E '^FAIL' || tail -n 20 "$work/host.log"
                           fail "the test host on the installed DLL"; }
  pass "the test host on the installed DLL: $summary"
}
host_run

step "a second install over the first"
install_silent "$player" || fail "the second install ended with status $?"
[ "$(installed_files)" = "$expected" ] || fail "after the second install the Plugins folder holds: $(installed_files)"
cmp -s "$installed_dll" "$work/zip/dsp_aurelune.dll" || fail "after the second install the DLL is not the zip's"
pass "second install: the same files"

step "a player holding the DLL"
rm -f "$work/release"
wine "$host_exe" "$installed_dll" --hold "$(winepath -w "$work")\\release" >"$work/hold.log" 2>&1 &
holder=$!
for _ in $(seq 300); do grep -qs 'holding DLL' "$work/hold.log" && break; sleep 0.1; done
grep -qs 'holding DLL' "$work/hold.log" || fail "the test host did not load the DLL: $(cat "$work/hold.log")"
rm "$plugins/Aurelune/README.txt"
status=0
folder_option "$player"
timeout 120 wine "$setup" /S "${words[@]}" 2>"$work/refused.txt" || status=$?
reason=$(tr -d '\r' <"$work/refused.txt")
[ "$status" -eq 2 ] || fail "the install over a loaded DLL ended with status $status, expected 2"
grep -q "dsp_aurelune.dll is in use: a running player has it loaded" <<<"$reason" || fail "the reason given: $reason"
[ ! -e "$plugins/Aurelune/README.txt" ] || fail "the refused install wrote files"
touch "$work/release"
wait "$holder" || fail "the holding test host: $(cat "$work/hold.log")"
holder=
wineserver -w
echo "$reason"
pass "a loaded DLL is refused with status 2 and the reason, nothing written"
install_silent "$player" || fail "the install after the player let go ended with status $?"
[ "$(installed_files)" = "$expected" ] || fail "the install after the player let go left: $(installed_files)"
pass "once the player lets go of it, the install goes through"

step "the delivery presets hold the output under $ceiling dBTP"
programme=$work/programme.wav
"$python" tests/win32/true_peak.py programme "$programme"
settings=$drive_c/tonalith.ini
process() {  # process PRESET-FILE OUT.wav: the installed DLL with the preset as C:\tonalith.ini
  cp "$1" "$settings"
  wine "$host_exe" "$installed_dll" --process "$(winepath -w "$programme")" "$(winepath -w "$2")" \
    >"$work/process.log" 2>&1 || { cat "$work/process.log"; fail "the test host processing with $1"; }
}
process "$plugins/Aurelune/presets/broadcast-loud.ini" "$work/plain.wav"
"$python" tests/win32/true_peak.py measure "$work/plain.wav" --above "$ceiling" |
  sed "s|^$work/plain.wav|broadcast-loud.ini, no delivery stage|" ||
  fail "without the delivery stage the programme stays under the ceiling: the check below would prove nothing"
for preset in "$plugins"/Aurelune/presets/delivery/*.ini; do
  name=delivery/$(basename "$preset")
  process "$preset" "$work/delivered.wav"
  "$python" tests/win32/true_peak.py measure "$work/delivered.wav" --at-most "$ceiling" | sed "s|^$work/delivered.wav|$name|" ||
    fail "$name: the output is over the ceiling"
  cmp -s "$preset" "presets/delivery/$(basename "$preset")" || fail "$name is not the source's"
done
pass "every delivery preset keeps the DLL's output under $ceiling dBTP"

step "uninstall"
# The settings file in use and a preset of the user's beside ours stay.
cp "$plugins/Aurelune/presets/delivery/speech-mono-safe.ini" "$settings"
cp "$settings" "$work/settings-before.ini"
echo "; mine" >"$plugins/Aurelune/presets/my-own.ini"
run_wine "$(unix_path "$player\\Plugins\\Aurelune\\Uninstall Aurelune.exe")" /S || fail "the uninstaller ended with status $?"
cmp -s "$settings" "$work/settings-before.ini" || fail "the uninstaller changed or removed C:\\tonalith.ini"
left=$(installed_files)
[ "$left" = "Aurelune/presets/my-own.ini" ] || fail "after the uninstall the Plugins folder holds: $left"
[ ! -e "$plugins/Aurelune/presets/delivery" ] || fail "the uninstaller left the presets\\delivery folder"
[ -z "$(registry_value "$uninstall_key" InstallLocation)" ] || fail "the uninstall entry is still there"
pass "uninstall: C:\\tonalith.ini and the user's own file stay, every installed file and the entry are gone"

step "finding the player without /D="
player_key='HKCU\Software\Winamp'
player_uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Winamp'
wine reg delete "$player_key" /f >/dev/null 2>&1 || true
wine reg delete "$player_uninstall_key" /f >/dev/null 2>&1 || true
status=0
timeout 120 wine "$setup" /S 2>"$work/refused.txt" || status=$?
wineserver -w
reason=$(tr -d '\r' <"$work/refused.txt")
[ "$status" -eq 2 ] && grep -q "No player folder found" <<<"$reason" ||
  fail "with no player anywhere: status $status, '$reason'"
echo "$reason"
pass "no player anywhere: status 2 and the reason"
# Each case: how the player is made known, and where the DLL must land.
find_case() {  # find_case DESCRIPTION PLUGINS-FOLDER [FOLDER FOR /D=]
  local description=$1 folder=$2
  if [ $# -eq 3 ]; then
    install_silent "$3" || fail "$description: the install ended with status $?"
  else
    run_wine "$setup" /S || fail "$description: the install ended with status $?"
  fi
  [ -f "$(unix_path "$folder")/dsp_aurelune.dll" ] || fail "$description: no DLL in $folder"
  [ ! -e "$(unix_path "$folder")/Plugins" ] || fail "$description: a Plugins folder in $folder"
  pass "$description: the DLL in $folder"
}
mkdir -p "$(unix_path 'C:\players\by key')" "$(unix_path 'C:\players\by entry')" "$(unix_path 'C:\players\plugins given\Plugins')"
wine reg add "$player_uninstall_key" /v UninstallString /d '"C:\players\by entry\UninstWA.exe"' /f >/dev/null
find_case "Winamp's uninstall entry" 'C:\players\by entry\Plugins'
wine reg add "$player_key" /ve /d 'C:\players\by key' /f >/dev/null
find_case "Winamp's registry key, before its uninstall entry" 'C:\players\by key\Plugins'
wine reg delete "$player_key" /f >/dev/null
wine reg delete "$player_uninstall_key" /f >/dev/null
mkdir -p "$(unix_path 'C:\Program Files\Winamp')"
: >"$(unix_path 'C:\Program Files\Winamp\winamp.exe')"
find_case "the usual folder" 'C:\Program Files\Winamp\Plugins'
find_case "/D= naming the Plugins folder itself" 'C:\players\plugins given\Plugins' 'C:\players\plugins given\Plugins'

echo
echo "installer tests passed"
