#!/usr/bin/env bash
# check-install.sh <build folder> <scratch folder>: installs the build into a
# prefix in the scratch folder, then builds the project in consumer/ against
# it twice (find_package, then pkg-config) and runs both with the installed
# data files only.
set -euo pipefail
build="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# A caller never sees the source tree: only the installed data folder.
export VANTOREX_DATA_DIRS="$prefix/share/vantorex" VANTOREX_USER_DATA_DIR="$work/user"
expect() {
  local output
  output="$("$@")"
  [ "$output" = "$(printf 'version 1.0\nhi there')" ] || { printf 'unexpected output of %s:\n%s\n' "$1" "$output" >&2; exit 1; }
}

cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake"
expect "$work/cmake/consumer"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046  # the flags are words
${CMAKE_CXX_COMPILER_LAUNCHER:-} ${CXX:-c++} -std=c++17 "$here/consumer/consumer.cpp" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs vantorex)
expect "$work/consumer-pc"
echo "installed library used from outside: find_package and pkg-config"
