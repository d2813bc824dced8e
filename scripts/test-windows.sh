#!/usr/bin/env bash
# The 32-bit Windows plug-in, cross-built with MinGW-w64 and tested under Wine:
#   1. cmake with cmake/mingw-i686.cmake into build-win, build everything
#   2. the DLL's headers: 32-bit, exports winampDSPGetHeader2 by its plain
#      name and nothing else, imports only Windows' own DLLs, and the
#      plug-in's own code does its floating-point arithmetic in SSE2, with
#      AVX instructions only in the functions built for AVX2
#   3. a private Wine prefix in a temporary folder, inside a virtual X display
#   4. CTest in build-win: the portable unit tests, then the player-like test
#      host (tests/win32) driving the DLL and its window, again under each
#      kernel level forced (AURELUNE_KERNELS=plain|sse2|avx2)
#   5. the DLL's speed per kernel level beside the native plug-in's, for the
#      record
#
#   scripts/test-windows.sh [--update-screenshot] [--dll FILE]
#
# --update-screenshot also copies the window's picture to
# docs/screenshots/windows-window.png. Either way it is kept in
# build-win/win32-test-data/windows-window.png.
# --dll FILE checks FILE (a DLL taken out of a release zip) instead of the
# one just built: its headers, then the player-like test host on it.
set -euo pipefail
cd "$(dirname "$0")/.."

update_screenshot=0
given_dll=
while [ $# -gt 0 ]; do
  case "$1" in
    --update-screenshot) update_screenshot=1 ;;
    --dll) [ $# -ge 2 ] || { echo "$0: --dll needs a file" >&2; exit 2; }
           given_dll=$(realpath "$2"); shift ;;
    *) echo "usage: $0 [--update-screenshot] [--dll FILE]" >&2; exit 2 ;;
  esac
  shift
done

build=build-win
triple=i686-w64-mingw32
objdump=$triple-objdump
jobs=$(nproc)

for tool in $triple-g++ $objdump wine wineboot wineserver xvfb-run convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-windows: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

step() { printf '\n=== %s\n' "$*"; }
fail() { echo "FAIL $*" >&2; exit 1; }

step "cross build ($triple)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
dll=${given_dll:-$build/dsp_aurelune.dll}
[ -f "$dll" ] || fail "$dll was not built"

step "export table and imports of $dll"
headers=$($objdump -p "$dll")
grep -q "^Magic[[:space:]]*010b" <<<"$headers" || fail "not a 32-bit (PE32) image"
$objdump -f "$dll" | grep -q "architecture: i386" || fail "not an i386 image"
# Names of the export table: the lines after "[Ordinal/Name Pointer] Table".
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF; next} on {on = 0}' <<<"$headers")
[ "$exports" = "winampDSPGetHeader2" ] || fail "exports are '$exports', expected only winampDSPGetHeader2"
echo "PASS exports: $exports"
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort -f | tr '\n' ' ')
for name in $imports; do
  case "${name,,}" in
    kernel32.dll | user32.dll | comctl32.dll | msvcrt.dll) ;;
    *) fail "imports $name (only KERNEL32, USER32, COMCTL32 and msvcrt are allowed)" ;;
  esac
done
echo "PASS imports: $imports"
# The checks below find the plug-in's functions by their symbols. A release
# DLL is stripped of them: its code must then be the built DLL's, byte for
# byte, and the checks read the built one.
code_dll=$dll
if [ -n "$given_dll" ] && $objdump -t "$dll" | grep -q "^no symbols"; then
  code_dll="$build/dsp_aurelune.dll"
  for section in .text .rdata .data; do
    cmp -s <($triple-objcopy -O binary --only-section=$section "$dll" /dev/stdout) \
           <($triple-objcopy -O binary --only-section=$section "$code_dll" /dev/stdout) ||
      fail "$dll has no symbols and its $section differs from $code_dll"
  done
  echo "PASS $dll: stripped; code and data are those of $code_dll, byte for byte"
fi
# x87 arithmetic is allowed only in the runtime's own math and number
# formatting; every function of the plug-in (namespace aurelune) uses SSE2.
x87=$($objdump -d --no-show-raw-insn "$code_dll" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = $2; next }
  /\tf(add|sub|subr|mul|div|divr|sqrt)[sp]?l? / && name ~ /8aurelune/ { print name }' | sort -u)
[ -z "$x87" ] || fail "x87 arithmetic in: $x87"
sse2=$($objdump -d --no-show-raw-insn "$code_dll" | grep -cE $'\t(mulsd|addsd|subsd|divsd) ' || true)
[ "$sse2" -gt 0 ] || fail "no SSE2 double arithmetic found"
echo "PASS floating point: $sse2 SSE2 double operations, no x87 arithmetic in the plug-in's code"
# AVX instructions (VEX-encoded, or on ymm registers) only in the code built
# for AVX2, which runs only where cpuid and xgetbv said so: no object of the
# DSP library or the core but the AVX2 kernels' holds any, and every function
# of the DLL that holds some is one of theirs.
vex_functions() {
  $objdump -d --no-show-raw-insn "$1" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = $2; next }
    /\tv[a-z0-9]+ / || /%ymm/ { print name }' | sort -u
}
allowed=""
for object in "$build"/CMakeFiles/aurelune_dsp.dir/*/*.obj "$build"/CMakeFiles/aurelune_core.dir/*/*.obj; do
  found=$(vex_functions "$object")
  case "$object" in
    *_avx2.cpp.obj | */finite_values.cpp.obj) allowed+="$found"$'\n' ;;
    *) [ -z "$found" ] || fail "AVX instructions outside the AVX2 kernels, in $object: $found" ;;
  esac
done
grep -q . <<<"$allowed" || fail "no AVX2 kernels found in the core's objects"
stray=$(comm -23 <(vex_functions "$code_dll") <(sort -u <<<"$allowed" | grep .))
[ -z "$stray" ] || fail "AVX instructions in functions not built for AVX2: $stray"
echo "PASS AVX instructions only in the $(grep -c . <<<"$allowed") functions built for AVX2"

step "Wine prefix"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/aurelune-wine.XXXXXX")
export WINEPREFIX="$prefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
timeout 180 wineboot --init >/dev/null 2>&1 || fail "wineboot could not set up the prefix"
wineserver -w
# Wine's own "MS Sans Serif", so the dialog is laid out with the font (and
# dialog units) it was designed for.
if [ -d /usr/share/wine/fonts ]; then
  cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
fi
echo "prefix $prefix ready"

step "tests under Wine"
display_size="-screen 0 1024x768x24"
if [ -n "$given_dll" ]; then
  # The same run of the test host as its CTest entry, on the given DLL.
  data="$build/win32-test-data"
  ctest --test-dir "$build" -R '^win32_reference_audio$' --output-on-failure >/dev/null
  set +e
  xvfb-run -a -s "$display_size" timeout 300 wine "$build/tests/win32/win32_test_host.exe" "$dll" \
    --input "$data/input.wav" --reference "$data/reference.wav" --meters "$data/meters.txt" >"$prefix/host.log" 2>&1
  status=$?
  set -e
  tr -d '\r' <"$prefix/host.log" | grep -E '^(PASS|FAIL| {5})|^[0-9]+ passed, [0-9]+ failed$' || true
  [ "$status" -eq 0 ] || { tail -n 30 "$prefix/host.log"; fail "the Windows test host on $dll"; }
  echo
  echo "Windows tests passed on $dll"
  exit 0
fi
# The host first, in full, so its PASS and FAIL lines are in the log.
set +e
xvfb-run -a -s "$display_size" ctest --test-dir "$build" -R '^win32_' -V --timeout 300 >"$prefix/host.log" 2>&1
status=$?
set -e
sed -nE 's/^[0-9]+: ((PASS|FAIL| {5}|speed).*|[0-9]+ passed, [0-9]+ failed)$/\1/p' "$prefix/host.log"
if [ "$status" -ne 0 ]; then
  tail -n 30 "$prefix/host.log"
  fail "the Windows test host"
fi
xvfb-run -a -s "$display_size" ctest --test-dir "$build" -E '^win32_' --output-on-failure --timeout 300

step "the test host under each kernel level forced"
for level in plain sse2 avx2; do
  set +e
  AURELUNE_KERNELS=$level xvfb-run -a -s "$display_size" ctest --test-dir "$build" -R '^win32_test_host$' -V \
    --timeout 300 >"$prefix/host-$level.log" 2>&1
  status=$?
  set -e
  summary=$(sed -nE 's/^[0-9]+: ([0-9]+ passed, [0-9]+ failed)$/\1/p' "$prefix/host-$level.log")
  if [ "$status" -ne 0 ]; then
    grep -E '^[0-9]+: FAIL' "$prefix/host-$level.log" || tail -n 30 "$prefix/host-$level.log"
    fail "the Windows test host with AURELUNE_KERNELS=$level"
  fi
  grep -E '^[0-9]+: PASS AURELUNE_KERNELS' "$prefix/host-$level.log" | sed -E 's/^[0-9]+: //'
  echo "PASS the test host with AURELUNE_KERNELS=$level: $summary"
done

# For the record, never gated on time: 60 s of programme inside
# modifySamples, the DLL under Wine beside the native x86-64 plug-in of
# build/ (when it is there), in one run, per kernel level.
step "speed per kernel level (real-time factor inside modifySamples)"
speed_config=$(mktemp -d)
native=build/tests/speed/aurelune_speed
rtf() { sed -nE 's/.*real-time factor ([0-9.]+)x.*/\1/p'; }
printf '%-8s %12s %12s\n' level "DLL (Wine)" "native x86-64"
native_auto=
for level in plain sse2 avx2 auto; do
  forced=(); [ "$level" = auto ] || forced=(AURELUNE_KERNELS=$level)
  dll_rtf=$(env "${forced[@]}" wine "$build/tests/win32/win32_test_host.exe" "$dll" --speed 60 | rtf)
  native_rtf=-
  if [ -x "$native" ] && [ -f build/dsp_aurelune.so ]; then
    native_rtf=$(env "${forced[@]}" XDG_CONFIG_HOME="$speed_config" "$native" build/dsp_aurelune.so 60 | rtf)
  fi
  printf '%-8s %11sx %12s\n' "$level" "$dll_rtf" "$native_rtf${native_rtf:+x}"
  eval "dll_$level=\$dll_rtf"
  [ "$level" = auto ] && native_auto=$native_rtf
done
rm -rf "$speed_config"
if [ -n "$native_auto" ] && [ "$native_auto" != - ]; then
  awk -v a="$dll_auto" -v s="$dll_sse2" -v n="$native_auto" 'BEGIN {
    printf "DLL auto / native auto: %.2f, DLL sse2 / native auto: %.2f\n", a / n, s / n }'
fi

picture="$build/win32-test-data/windows-window"
if [ -f "$picture.bmp" ]; then
  convert "$picture.bmp" "$picture.png"
  echo "screenshot: $picture.png"
  if [ "$update_screenshot" = 1 ]; then
    mkdir -p docs/screenshots
    cp "$picture.png" docs/screenshots/windows-window.png
    echo "screenshot copied to docs/screenshots/windows-window.png"
  fi
fi

echo
echo "Windows tests passed"
