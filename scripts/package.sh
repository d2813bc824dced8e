#!/usr/bin/env bash
# Builds the two release packages into dist/:
#   aurelune_VERSION_amd64.deb   the native build (build/), CPack's DEB generator,
#                                its dependencies found by dpkg-shlibdeps
#   aurelune-VERSION-win32.zip   the 32-bit DLL cross-built with MinGW-w64
#                                (build-win/), CPack's ZIP generator
# The version is the one of CMakeLists.txt. JOBS sets the build's parallelism
# (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

step() { printf '\n=== %s\n' "$*"; }

step "Debian package"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
rm -f build/aurelune_*.deb
(cd build && cpack -G DEB >/dev/null)

step "Windows zip"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win -j"$jobs" --target dsp_aurelune
rm -f build-win/aurelune-*-win32.zip
(cd build-win && cpack -G ZIP >/dev/null)

rm -rf dist
mkdir -p dist
cp build/aurelune_*_amd64.deb build-win/aurelune-*-win32.zip dist/
ls -l dist
