#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each over
# its seed corpus in fuzz/corpus/<name>/, for at most the given seconds
# (default 60) and FUZZ_RUNS inputs (default 200000). The seed is fixed
# (FUZZ_SEED, default 1), so a run explores the same inputs each time and CI
# does not pass or fail by chance; set FUZZ_SEED=0 for a fresh exploration.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
CC=clang CXX=clang++ BUILD_DIR="$root/build-fuzz" "$root/scripts/build.sh" \
  -DCMAKE_CXX_COMPILER=clang++ -DVX_BUILD_FUZZERS=ON -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCHMARKS=OFF -DVX_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer"
for src in "$root"/fuzz/*_fuzzer.cpp; do
  name="$(basename "$src" .cpp)"
  corpus="$root/fuzz/corpus/${name%_fuzzer}"
  work="$(mktemp -d)"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzzing $name for ${seconds}s"
  "$root/build-fuzz/fuzz/$name" -seed="${FUZZ_SEED:-1}" -runs="${FUZZ_RUNS:-200000}" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 "$work"
  rm -rf "$work"
done
