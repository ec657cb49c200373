#!/usr/bin/env bash
# Side by side: the same 1,000 generated triggers and inputs through this
# model and through the RiveScript engine (npm package "rivescript", run with
# Node). The package is installed here, into the build tree (never by the
# tests).
#
# Per input, ours: `DialogModel::match` (fast matcher, tokenizing included),
# and separately `match` then `getOutput` of the chosen rule; theirs:
# `reply`, which also builds the answer and keeps the user's history, so
# `match` + `getOutput` against `reply` is the like-for-like pair.
#
# 7 rounds; in each, both engines run one timed round of about 0.5 s in
# processes of their own (set-up and one untimed pass first), and the engine
# that goes first alternates. Prints the medians and their ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target matching_comparison -j "${VX_JOBS:-3}" >&2

engine="$build/rivescript"
if [ ! -d "$engine/node_modules/rivescript" ]; then
  mkdir -p "$engine"
  if ! npm install --prefix "$engine" --no-audit --no-fund rivescript@2 >/dev/null; then
    echo "cannot install the npm package rivescript (is the npm registry reachable?)" >&2
    exit 1
  fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/benchmarks/matching_comparison" --write "$work"
ours() { "$build/benchmarks/matching_comparison" --round "$work" >>"$work/ours.txt"; }
theirs() { NODE_PATH="$engine/node_modules" node "$root/benchmarks/rivescript/bench.js" "$work" >>"$work/theirs.txt"; }
for round in 1 2 3 4 5 6 7; do
  if [ $((round % 2)) -eq 1 ]; then ours; theirs; else theirs; ours; fi
done

median() { awk -v key="$2" '$1 == key {print $2}' "$1" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
match="$(median "$work/ours.txt" match_per_second)"
output="$(median "$work/ours.txt" match_output_per_second)"
reply="$(median "$work/theirs.txt" reply_per_second)"
echo "answered ok: vantorex $(awk '$1 == "matched" {print $2; exit}' "$work/ours.txt"), rivescript $(awk '$1 == "matched" {print $2; exit}' "$work/theirs.txt")"
echo "inputs per second, medians of 7 rounds (the engine going first alternates):"
echo "  vantorex match:              $match"
echo "  vantorex match + getOutput:  $output"
echo "  rivescript reply:            $reply"
awk -v a="$output" -v m="$match" -v b="$reply" 'BEGIN {
  printf "ratio (match + getOutput) / reply: %.1f\n", a / b
  printf "ratio match alone / reply:         %.1f\n", m / b
}'
