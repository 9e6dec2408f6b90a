#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pimo Note
# need, when any is missing. Safe to run again: it does nothing when all are there.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev qt6-webengine-dev qt6-httpserver-dev qt6-websockets-dev
  libqrencode-dev libsqlite3-dev libssl-dev libx11-dev libxss-dev libqt6sql6-sqlite
  xvfb xauth xcompmgr imagemagick xdotool openssl fonts-dejavu-core fonts-wqy-microhei
  openbox wmctrl qt6-wayland weston zbar-tools trayer
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
