#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build
# A test that fails once is run a second time before the run counts as failed:
# the sound and printing tests depend on system services that can stall under load.
ctest --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:2
