#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests (warnings in the
# project's own code are errors) and runs ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCHMARKS=ON -DVX_WERROR=ON
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j "${VX_JOBS:-$(nproc)}"
