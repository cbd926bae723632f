#!/usr/bin/env bash
# Installs every Debian package the program, its build and its tests need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-multimedia-dev qt6-svg-dev libgl-dev
  qt6-image-formats-plugins
  fonts-noto-cjk libicu-dev unicode-data
  libsqlcipher-dev sqlcipher libssl-dev libxlsxwriter-dev libfreexl-dev libcurl4-openssl-dev
  espeak-ng sox gstreamer1.0-plugins-good
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool poppler-utils python3-aiosmtpd
  cups-daemon cups-client openssl ca-certificates
  qt6-translations-l10n qt6-charts-dev libquazip1-qt6-dev libsodium-dev
  python3-xlwt python3-openpyxl
  libqrencode-dev zbar-tools
  libpq-dev postgresql
  lintian dpkg-dev appstream desktop-file-utils
)
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y "${missing[@]}"
fi
