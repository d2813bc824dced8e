#!/usr/bin/env bash
# Installs every package the native build, the Windows cross-build and the
# tests need, from Debian's archive. Safe to run again: apt-get skips what is
# already there. Needs root (or sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

native=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libebur128-dev libsoxr-dev libcairo2-dev
  libtag1-dev
  qt6-base-dev
  portaudio19-dev
  libshout-dev libcivetweb-dev nlohmann-json3-dev chromium
  fonts-dejavu-core fonts-dejavu-extra
  sox ffmpeg
  loudgain flac vorbis-tools id3v2 wavpack opus-tools atomicparsley
  python3 python3-numpy
  man-db lintian zip unzip lilv-utils
  lv2-dev sordi jalv libqt5x11extras5 pipewire pipewire-bin pipewire-jack wireplumber dbus-daemon xdotool
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  liquidsoap icecast2
  x42-plugins ardour lsp-plugins-lv2
  clang-14 libclang-rt-14-dev
  strace time
  slurm-wlm munge openssh-server openssh-client parallel iproute2 util-linux
)
windows=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686 nsis
  wine wine32:i386 fonts-wine
  xvfb xauth imagemagick x11-apps x11-utils
)

missing() {
  local out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}

want=$(missing "${native[@]}" "${windows[@]}")
if [ -z "$want" ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $want
