#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Quillon,
# only those that are missing. Needs root (or sudo).
set -euo pipefail

packages=(
  cmake g++ make
  qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin
  qt6-gtk-platformtheme
  libgtest-dev libx11-dev
  xvfb xauth fonts-dejavu-core openbox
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
# On a fresh desktop the system's own updates often hold the package locks
# at first: wait for them (up to half an hour), saying so, instead of failing
# at once. apt itself waits for the dpkg lock as long.
lock_wait=(-o DPkg::Lock::Timeout=1800)
wait_for_package_locks() {
  command -v fuser >/dev/null 2>&1 || return 0
  local waited=0
  while "${sudo_cmd[@]}" fuser /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock \
      >/dev/null 2>&1; do
    [ "$waited" -eq 0 ] && echo "Another package manager is running; waiting for it to finish..."
    [ "$waited" -ge 1800 ] && break
    sleep 5
    waited=$((waited + 5))
  done
}
wait_for_package_locks
"${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -qq
wait_for_package_locks
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y -qq "${missing[@]}"
