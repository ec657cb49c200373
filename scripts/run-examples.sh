#!/usr/bin/env bash
# Builds the tool and runs it on the bundled example topics (language "enu"),
# writing the sentence files under out/ (or the folder given as first argument).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/out}"
VX_BUILD_TESTS=OFF "$root/scripts/build.sh" -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCHMARKS=OFF
mkdir -p "$out/enu"
"${BUILD_DIR:-$root/build}/apps/vantorex/vantorex" enu "$out/" "$root/examples/topics"
if ls "$out/enu/"*.slm >/dev/null 2>&1; then
  echo "sentence files written under $out/enu/"
fi
