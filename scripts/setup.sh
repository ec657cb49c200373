#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Idempotent: packages already present are not touched; sudo only when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev
  libboost-dev libboost-serialization-dev libboost-system-dev
  libeigen3-dev libstemmer-dev libmecab-dev mecab-ipadic-utf8
  bison flex libsqlite3-dev
  libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libre2-dev  # the automata benchmark's comparison only; the library never uses it
  clang libclang-rt-14-dev
  wamerican wfrench
  gettext graphviz
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
