#!/usr/bin/env bash
# Side by side in one run: the same 1,000 generated triggers and inputs
# through this model's fast matcher and through the RiveScript engine (npm
# package "rivescript", run with Node). The package is installed here, into
# the build tree (never by the tests). Prints both rates (medians of 5
# rounds) and their ratio.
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
ours="$("$build/benchmarks/matching_comparison" "$work")"
theirs="$(NODE_PATH="$engine/node_modules" node "$root/benchmarks/rivescript/bench.js" "$work")"
echo "vantorex fast matcher: $(echo "$ours" | tr '\n' ' ')"
echo "rivescript:            $(echo "$theirs" | tr '\n' ' ')"
rate() { echo "$1" | awk '/^inputs_per_second/ {print $2}'; }
awk -v a="$(rate "$ours")" -v b="$(rate "$theirs")" 'BEGIN { printf "ratio (vantorex / rivescript): %.1f\n", a / b }'
