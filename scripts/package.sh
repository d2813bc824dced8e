#!/usr/bin/env bash
# Builds the release packages into dist/:
#   aurelune_VERSION_amd64.deb         the native build (build/), CPack's DEB generator,
#                                      its dependencies found by dpkg-shlibdeps
#   aurelune-VERSION-win32.zip         the 32-bit DLL cross-built with MinGW-w64
#                                      (build-win/), CPack's ZIP generator
#   aurelune-VERSION-win32-setup.exe   the same files in an installer for players,
#                                      made by makensis (packaging/installer.nsi)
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
# Stripping writes a time into the DLL's header: one time for the zip's and
# the installer's, that of the last commit, so the two DLLs are one file,
# byte for byte (and the packages are the same when made again).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win -j"$jobs" --target dsp_aurelune
rm -f build-win/aurelune-*-win32.zip
(cd build-win && cpack -G ZIP >/dev/null)

step "Windows installer"
rm -f build-win/aurelune-*-win32-setup.exe
cmake --build build-win --target aurelune_installer >/dev/null

rm -rf dist
mkdir -p dist
cp build/aurelune_*_amd64.deb build-win/aurelune-*-win32.zip build-win/aurelune-*-win32-setup.exe dist/
ls -l dist
