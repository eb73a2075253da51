#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Quillon,
# only those that are missing. Needs root (or sudo).
set -euo pipefail

packages=(
  cmake g++ make
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin
  qt6-gtk-platformtheme
  libgtest-dev libx11-dev
  xvfb xauth fonts-dejavu-core
  xdg-utils file
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
