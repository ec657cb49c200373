#!/usr/bin/env bash
# Stops the tool at random moments and counts the runs that leave a temporary
# sentence file behind.
#
#   scripts/stop-sweep.sh [RUNS [SEED [MOST_MS]]]
#
# Generates 120 small topics (scripts/gen-corpus.sh topics), then RUNS times
# (300) starts the tool on them, sends it SIGINT, SIGTERM and SIGHUP in turn
# after a random 0 to MOST_MS (20) ms (drawn from SEED, 1) and waits for it. Every run
# starts over the files of a completed run, so there is always an earlier
# file to keep. Per tool it prints the runs stopped by the signal, the runs
# that ended otherwise (before the signal came, or with another status), the
# runs that left a "*.part" file, and the runs that left a sentence file that
# is neither the earlier one nor a complete one.
#
# TOOL is the tool (build/apps/vantorex/vantorex); BASELINE=/path/to/another
# build is stopped in the same loop, the two taking turns at each delay.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-300}"
seed="${2:-1}"
most="${3:-20}"
tool="${TOOL:-$root/build/apps/vantorex/vantorex}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$root/scripts/gen-corpus.sh" topics "$work/topics" 120
mkdir -p "$work/reference/enu"
"$tool" enu "$work/reference/" "$work/topics" 2>/dev/null
# A file is complete when it has the reference's size (the order of lines
# within a rule may differ from run to run, never their number or bytes).
sizes() { (cd "$1" && stat -c '%s %n' -- *.slm); }
sizes "$work/reference/enu" >"$work/complete.txt"

signals=(INT TERM HUP)
tools=("$tool")
if [ -n "${BASELINE:-}" ]; then tools+=("$BASELINE"); fi
declare -A stopped other leftover cut
# other: the count, then the statuses seen.
for t in "${tools[@]}"; do stopped[$t]=0 other[$t]="0 " leftover[$t]=0 cut[$t]=0; done

RANDOM="$seed"
for ((r = 0; r < runs; r++)); do
  delay=$((RANDOM % (most + 1)))
  signal="${signals[r % 3]}"
  order=("${tools[@]}")
  if ((${#tools[@]} == 2 && r % 2 == 1)); then order=("${tools[1]}" "${tools[0]}"); fi
  for t in "${order[@]}"; do
    out="$work/out"
    rm -rf "$out"
    cp -r "$work/reference" "$out"
    # Started with the stop signals' default actions, whatever this shell
    # was given (a background job's SIGINT is ignored, and a shell cannot
    # undo that).
    env --default-signal=INT,TERM,HUP "$t" enu "$out/" "$work/topics" 2>/dev/null &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -s "$signal" "$pid" 2>/dev/null || true
    status=0
    { wait "$pid"; } 2>/dev/null || status=$?
    if ((status == 128 + $(kill -l "$signal"))); then
      stopped[$t]=$((stopped[$t] + 1))
    else
      other[$t]="$((${other[$t]%% *} + 1)) ${other[$t]#* }$status,"
    fi
    if compgen -G "$out/enu/*.part" >/dev/null; then leftover[$t]=$((leftover[$t] + 1)); fi
    if ! sizes "$out/enu" | cmp -s - "$work/complete.txt"; then cut[$t]=$((cut[$t] + 1)); fi
  done
done

echo "$runs runs per tool, stopped after 0-$most ms (seed $seed) by SIGINT, SIGTERM, SIGHUP in turn"
for t in "${tools[@]}"; do
  printf '%s: stopped by the signal %d, ended otherwise %d (statuses %s), left a .part %d, left a cut file %d\n' \
    "$t" "${stopped[$t]}" "${other[$t]%% *}" "${other[$t]#* }" "${leftover[$t]}" "${cut[$t]}"
done
