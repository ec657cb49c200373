#!/usr/bin/env bash
# check-subproject.sh <source folder> <scratch folder>: configures the project
# in parent/, which adds this source tree as a part of its own, and checks
# that the data folder compiled into the libraries is this project's, not the
# parent's (configuring only: a few seconds).
set -euo pipefail
source="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
cmake -S "$here/parent" -B "$work" -G Ninja -DVANTOREX_SOURCE_DIR="$source" \
  -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCHMARKS=OFF >/dev/null
grep -q "VX_DEFAULT_DATA_DIR=\\\\\"$source/data\\\\\"" "$work/build.ninja" ||
  { echo "the data folder compiled in is not $source/data:" >&2; grep -o "VX_DEFAULT_DATA_DIR=[^ ]*" "$work/build.ninja" | sort -u >&2; exit 1; }
echo "as a part of another project, the data folder is still $source/data"
