#!/usr/bin/env bash
# Installs the Debian packages Orbelin needs to build, test and run, when missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev libqt6opengl6-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  libxcb1-dev dbus-daemon desktop-file-utils
  libjpeg62-turbo-dev libheif-dev libwebp-dev libavif-dev
  libgtest-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
  xvfb xauth
  fonts-crosextra-carlito
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
