#!/usr/bin/env bash
# Benchmarks the whole tool against `cat` writing the same bytes.
#
#   scripts/bench-tool.sh [RUNS]
#
# Builds an optimised tool in build-release/ (or uses $TOOL), generates the
# corpora with scripts/gen-corpus.sh (300 ordinary topics; 200 topics of 40
# rules shaped like real content, seed 1; one topic whose rule gives 10^5 and
# then 10^6 sentences, of plain words, then 10^6 through six concepts) and
# runs each case RUNS times (5).
# Per case it prints the median wall time, sentences per second, output MB/s,
# the median peak resident memory, and, measured in the same run right after
# each tool run, the median time `cat` takes to write the same output bytes
# to a new file on the same file system, with the ratio. Each tool run, like
# each cat, writes new files (the previous ones are removed first, untimed).
# Both sides are timed alike: the shell's clock read right before and right
# after the process, which is started directly (no other process is timed
# with it). The peak memory is the median of three untimed runs under
# /usr/bin/time -v after the timed ones (that process, timed with the
# tool's, would count against it and not against cat).
#
# BASELINE=/path/to/an/older/vantorex measures that build in the same loop
# and reports it on its own line against the same cat times; the tool and
# the baseline take turns going first in each round, cat right after the
# first. PIN=N runs the tool, the baseline and cat on CPU N only (taskset),
# which steadies the figures on a shared machine.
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
# Microseconds from the shell's own clock: reading it starts no process.
now_us() { now=${EPOCHREALTIME/[.,]/}; }

pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi

# Runs the command after $1 (pinned when asked) and appends its wall time in
# microseconds to $1; the caller's redirections apply to the command.
timed() {
  local into="$1" t0 now
  shift
  now_us; t0=$now
  "${pin[@]}" "$@"
  now_us
  echo $((now - t0)) >>"$into"
}

# One timed run of tool $1 on corpus $2 into $3: microseconds to $4.
time_tool() {
  # Both write new files: truncating the previous run's output (freeing its
  # cached pages) would be timed for the tool but not for cat.
  rm -f "$3"/enu/*.slm
  timed "$4" "$1" enu "$3" "$2" 2>"$work/log.txt"
}

# One untimed run of tool $1 on corpus $2 into $3: its peak resident
# kilobytes to $4.
measure_memory() {
  rm -f "$3"/enu/*.slm
  "${pin[@]}" /usr/bin/time -v -o "$work/time.txt" "$1" enu "$3" "$2" 2>/dev/null
  awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt" >>"$4"
}

report() {
  local name="$1" out="$2" tool_us cat_us rss sentences bytes
  sentences=$(sed -n 's/.*] Dialog.ContentTester: \([0-9]*\) sentences generated.*/\1/p' "$work/log.txt")
  bytes=$(cat "$out"/enu/*.slm | wc -c)
  tool_us=$(median <"$3")
  cat_us=$(median <"$work/cat.ms")
  rss=$(median <"$4")
  awk -v n="$name" -v s="$sentences" -v b="$bytes" -v t="$tool_us" -v c="$cat_us" -v m="$rss" 'BEGIN {
    printf "%-26s %10d sentences %8.1f MB  tool %9.1f ms  %9.0f sentences/s  %7.1f MB/s  peak %7.1f MB  cat %7.1f ms  ratio %6.2fx\n",
      n, s, b / 1e6, t / 1e3, s / (t / 1e6), b / 1e6 / (t / 1e6), m / 1024, c / 1e3, t / c }'
}

bench() {
  local name="$1" corpus="$2"
  local out="$work/out-$name/"
  mkdir -p "$out/enu"
  : >"$work/tool.ms"; : >"$work/cat.ms"; : >"$work/rss.kb"; : >"$work/base.ms"; : >"$work/base.kb"
  for ((r = 0; r < runs; r++)); do
    local files first="$TOOL" second="${BASELINE:-}" first_ms="$work/tool.ms" second_ms="$work/base.ms"
    # With a baseline, the two take turns going first: a run goes slower
    # right after another has written (and its files were removed), so a
    # fixed order would favour one of them.
    if [ -n "${BASELINE:-}" ] && ((r % 2 == 1)); then
      first="$BASELINE" second="$TOOL" first_ms="$work/base.ms" second_ms="$work/tool.ms"
    fi
    time_tool "$first" "$corpus" "$out" "$first_ms"
    rm -f "$work/copy"
    files=("$out"/enu/*.slm)
    timed "$work/cat.ms" cat "${files[@]}" >"$work/copy"
    if [ -n "$second" ]; then time_tool "$second" "$corpus" "$out" "$second_ms"; fi
  done
  for ((r = 0; r < 3; r++)); do
    measure_memory "$TOOL" "$corpus" "$out" "$work/rss.kb"
    if [ -n "${BASELINE:-}" ]; then measure_memory "$BASELINE" "$corpus" "$out" "$work/base.kb"; fi
  done
  if [ -n "${BASELINE:-}" ]; then report "$name (baseline)" "$out" "$work/base.ms" "$work/base.kb"; fi
  time_tool "$TOOL" "$corpus" "$out" /dev/null  # the tool's own files and log for the counts
  report "$name" "$out" "$work/tool.ms" "$work/rss.kb"
}

"$root/scripts/gen-corpus.sh" topics "$work/topics" 300
"$root/scripts/gen-corpus.sh" content "$work/content" 200 40 1
"$root/scripts/gen-corpus.sh" big "$work/big5" 5
"$root/scripts/gen-corpus.sh" big "$work/big6" 6
"$root/scripts/gen-corpus.sh" bigconcepts "$work/concepts6" 6
echo "medians of $runs runs; tool: $TOOL${BASELINE:+; baseline: $BASELINE}${PIN:+; pinned to CPU $PIN}"
bench "300 topics" "$work/topics"
bench "200 content topics" "$work/content"
bench "1e5 sentences" "$work/big5"
bench "1e6 sentences" "$work/big6"
bench "1e6 concepts" "$work/concepts6"
