#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# A throw-away PostgreSQL cluster (stopped at exit): the tests that touch the
# database run a second time against it.
source scripts/pgcluster.sh
cd build
# Every test runs once: a test that fails one time in ten is a fault to mend,
# not to hide. A test that needs a system service it cannot reach skips and
# says why.
failed=0
ctest --output-on-failure -j "$(nproc)" --timeout 600 || failed=1
cd ..
# The Debian package made from this build, unpacked and started read-only.
bash scripts/package-check.sh || failed=1
exit "$failed"
