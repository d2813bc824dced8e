#!/usr/bin/env bash
# installed_tree_test.sh BUILD VERSION SCRATCH
# Installs BUILD into SCRATCH/prefix, checks what lands where, and runs the
# installed aurelune: --version, info, process, play --output and the manual
# page. Then moves the whole tree and runs it again.
set -euo pipefail
build=$1 version=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAIL $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/aurelune
lib/aurelune/aurelune_play.so
lib/aurelune/aurelune_plot.so
lib/aurelune/aurelune_station.so
lib/aurelune/dsp_aurelune.so
lib/systemd/system/aurelune-station@.service
share/doc/aurelune/CHANGELOG.md
share/doc/aurelune/README.md
share/doc/aurelune/changelog.gz
share/doc/aurelune/copyright
share/doc/aurelune/station-example.ini
share/man/man1/aurelune.1.gz"
# The window module exists only in builds with Qt; the presets and the
# documentation's pages are compared as folders below; an LV2 bundle has
# its own test.
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' |
         grep -v -e '^lib/aurelune/dsp_aurelune_qt\.so$' -e '^share/aurelune/presets/' -e '^lib/lv2/' \
                 -e '^share/doc/aurelune/docs/' | sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
diff -r "$source_root/presets" "$prefix/share/aurelune/presets" >/dev/null ||
  fail "share/aurelune/presets is not the presets folder"
cmp -s "$source_root/LICENSE" "$prefix/share/doc/aurelune/copyright" || fail "copyright is not LICENSE"
# The README's pages and pictures, where its links point.
expected_docs=$(cd "$source_root/docs" && find . -name '*.md' -o -path './pictures/*' -o -path './screenshots/*' | sort)
actual_docs=$(cd "$prefix/share/doc/aurelune/docs" && find . -type f | sort)
[ "$actual_docs" = "$expected_docs" ] || fail "share/doc/aurelune/docs differs from docs/:
$(diff <(echo "$expected_docs") <(echo "$actual_docs") || true)"
for page in "$prefix"/share/doc/aurelune/docs/*.md; do
  cmp -s "$page" "$source_root/docs/$(basename "$page")" || fail "$page is not docs/$(basename "$page")"
done
echo "PASS installed files"

# The manual page, as man renders it: no groff warnings, and the options
# of the help text are all in it.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/aurelune.1.gz" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man1/aurelune.1.gz" 2>/dev/null)
help=$("$prefix/bin/aurelune" --help)
for option in $(grep -oE -- '--[a-z-]+' <<<"$help" | sort -u); do
  grep -q -- "$option" <<<"$page" || fail "the man page does not describe $option"
done
for command in $(sed -nE 's/^  ([a-z]+) .*/\1/p' <<<"$help" | sort -u); do
  grep -qE "^ +$command( |$)" <<<"$page" || fail "the man page does not describe '$command'"
done
echo "PASS man page"

run_tree() {
  local tree=$1 work=$2
  mkdir -p "$work/config"
  local cli=$tree/bin/aurelune
  out=$("$cli" --version)
  grep -qx "aurelune $version" <<<"$out" || fail "--version says: $out"
  grep -qx "plug-in interface version 0x20" <<<"$out" || fail "--version says: $out"
  out=$(XDG_CONFIG_HOME=$work/config "$cli" info)
  grep -qx "plug-in:     $tree/lib/aurelune/dsp_aurelune.so" <<<"$out" || fail "info from $tree: $out"
  (cd "$work" && XDG_CONFIG_HOME=$work/config "$cli" demo demo >/dev/null)
  [ -s "$work/demo/demo-output.wav" ] || fail "demo from $tree wrote nothing"
  XDG_CONFIG_HOME=$work/config "$cli" process --settings "$tree/share/aurelune/presets/transparent.ini" \
    "$work/demo/demo-input.wav" "$work/processed.wav"
  # The installed presets by name, wherever the tree is.
  out=$("$cli" presets)
  grep -qx "presets in $tree/share/aurelune/presets (use one with --preset NAME):" <<<"$out" ||
    fail "presets from $tree: $out"
  XDG_CONFIG_HOME=$work/config "$cli" process --preset transparent \
    "$work/demo/demo-input.wav" "$work/by-name.wav"
  cmp -s "$work/processed.wav" "$work/by-name.wav" || fail "--preset transparent from $tree differs"
  XDG_CONFIG_HOME=$work/config "$cli" play --module 1 --output "$work/played.wav" --fast "$work/demo/demo-input.wav" 2>"$work/play.err" ||
    grep -q "play is not available" "$work/play.err" || fail "play from $tree: $(cat "$work/play.err")"
  # The station module is found wherever the tree is, and the example
  # configuration that ships is one it takes.
  out=$(XDG_CONFIG_HOME=$work/config "$cli" station --check "$tree/share/doc/aurelune/station-example.ini") ||
    fail "station --check of the example from $tree: $out"
  grep -q "sources: studio (pipe) music (playlist)" <<<"$out" || fail "station --check from $tree: $out"
  echo "PASS the tree at $tree runs"
}
run_tree "$prefix" "$scratch/run1"
mv "$prefix" "$scratch/moved"
run_tree "$scratch/moved" "$scratch/run2"
rm -rf "$scratch"
