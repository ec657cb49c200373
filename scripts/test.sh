#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests and runs ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCHMARKS=ON
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j "${VX_JOBS:-$(nproc)}"
