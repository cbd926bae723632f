#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
./build/bin/xinmiao-cli --home build/bin init
if [ -x build/bin/xinmiao ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1280x800x24' ./build/bin/xinmiao
  fi
  exec ./build/bin/xinmiao
fi
