#!/usr/bin/env bash
# Makes the pictures of the clerk's manual again (docs/manual/images/): the
# screen test ManualPictures.* opens every screen the manual shows, offscreen,
# over a small kindergarten and saves its picture under the name the pages use.
# Look the pictures over, then commit them.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${NO_BUILD:-}" != 1 ]]; then
  cmake --build build --target tests_ui_shell
fi
out="$PWD/docs/manual/images"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen XM_BIN_DIR="$PWD/build/bin" XM_MANUAL_PICTURES="$out" \
  build/tests/tests_ui_shell --gtest_filter='ManualPictures.*'
echo "Pictures in $out:"
ls -l "$out"
