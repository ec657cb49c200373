#!/usr/bin/env bash
# Benchmarks the whole tool against `cat` writing the same bytes.
#
#   scripts/bench-tool.sh [RUNS]
#
# Builds an optimised tool in build-release/ (or uses $TOOL), generates two
# corpora with scripts/gen-corpus.sh (300 ordinary topics; one topic whose
# rule gives 10^5 and then 10^6 sentences, of plain words, then 10^6 through
# six concepts) and runs each case RUNS times (5).
# Per case it prints the median wall time, sentences per second, output MB/s,
# the median peak resident memory (/usr/bin/time -v), and, measured in the
# same run right after each tool run, the median time `cat` takes to write
# the same output bytes to a new file on the same file system, with the
# ratio. Each tool run, like each cat, writes new files (the previous ones
# are removed first, untimed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
if [ -z "${TOOL:-}" ]; then
  BUILD_DIR="$root/build-release" "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release \
    -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCHMARKS=OFF >/dev/null
  TOOL="$root/build-release/apps/vantorex/vantorex"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now_ns() { date +%s%N; }

bench() {
  local name="$1" corpus="$2"
  local out="$work/out-$name/"
  mkdir -p "$out/enu"
  : >"$work/tool.ms"; : >"$work/cat.ms"; : >"$work/rss.kb"
  for ((r = 0; r < runs; r++)); do
    local t0 t1
    # Both write new files: truncating the previous run's output (freeing
    # its cached pages) would be timed for the tool but not for cat.
    rm -f "$out"/enu/*.slm
    t0=$(now_ns)
    /usr/bin/time -v -o "$work/time.txt" "$TOOL" enu "$out" "$corpus" 2>"$work/log.txt"
    t1=$(now_ns)
    echo $(((t1 - t0) / 1000)) >>"$work/tool.ms"
    awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt" >>"$work/rss.kb"
    rm -f "$work/copy"
    t0=$(now_ns)
    cat "$out"/enu/*.slm >"$work/copy"
    t1=$(now_ns)
    echo $(((t1 - t0) / 1000)) >>"$work/cat.ms"
  done
  local sentences bytes tool_us cat_us rss
  sentences=$(sed -n 's/.*] Dialog.ContentTester: \([0-9]*\) sentences generated.*/\1/p' "$work/log.txt")
  bytes=$(cat "$out"/enu/*.slm | wc -c)
  tool_us=$(median <"$work/tool.ms")
  cat_us=$(median <"$work/cat.ms")
  rss=$(median <"$work/rss.kb")
  awk -v n="$name" -v s="$sentences" -v b="$bytes" -v t="$tool_us" -v c="$cat_us" -v m="$rss" 'BEGIN {
    printf "%-15s %10d sentences %8.1f MB  tool %9.1f ms  %9.0f sentences/s  %7.1f MB/s  peak %7.1f MB  cat %7.1f ms  ratio %6.1fx\n",
      n, s, b / 1e6, t / 1e3, s / (t / 1e6), b / 1e6 / (t / 1e6), m / 1024, c / 1e3, t / c }'
}

"$root/scripts/gen-corpus.sh" topics "$work/topics" 300
"$root/scripts/gen-corpus.sh" big "$work/big5" 5
"$root/scripts/gen-corpus.sh" big "$work/big6" 6
"$root/scripts/gen-corpus.sh" bigconcepts "$work/concepts6" 6
echo "medians of $runs runs; tool: $TOOL"
bench "300 topics" "$work/topics"
bench "1e5 sentences" "$work/big5"
bench "1e6 sentences" "$work/big6"
bench "1e6 concepts" "$work/concepts6"
