#!/usr/bin/env bash
# Builds the tool and runs it on the bundled example topics, English ("enu")
# and French ("frf"), writing the sentence files under out/<language>/ (or
# under the folder given as first argument).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/out}"
VX_BUILD_TESTS=OFF "$root/scripts/build.sh" -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCHMARKS=OFF
tool="${BUILD_DIR:-$root/build}/apps/vantorex/vantorex"
for language in enu frf; do
  # The tool creates no folders: the output folder of each language must exist.
  mkdir -p "$out/$language"
  "$tool" "$language" "$out/" "$root/examples/topics"
done
echo "sentence files written:"
ls -1 "$out"/enu/*.slm "$out"/frf/*.slm
