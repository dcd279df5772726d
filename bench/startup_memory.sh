#!/usr/bin/env bash
# Start-up and idle memory of orlavinth against a bare WebKitGTK program that opens the same three views on
# the same page, the two taking turns to go first, in one script inside the test desktop.
#   bench/startup_memory.sh BUILD_DIR [RUNS]
# Prints the median time from process start to the first answered invoke, and the PSS of the process and
# its web processes after 3 s idle, with the ratio / difference against the baseline.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
# shellcheck source=lib/common.sh
. "$here/lib/common.sh"
build=$(cd "${1:?usage: startup_memory.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-7}

if [ "${ORLAVINTH_IN_DESKTOP:-}" != 1 ]; then
  exec "$repo/tests/harness/desktop-session" "$0" "$build" "$runs"
fi

# Sum of Pss (kB) over a process and all its descendants.
tree_pss() {
  local pids=("$1") i=0 total=0 kids
  while [ $i -lt ${#pids[@]} ]; do
    kids=$(pgrep -P "${pids[$i]}" || true)
    for k in $kids; do pids+=("$k"); done
    i=$((i + 1))
  done
  for p in "${pids[@]}"; do
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

kill_tree() {
  local kids
  kids=$(pgrep -P "$1" || true)
  for k in $kids; do kill_tree "$k"; done
  kill "$1" 2>/dev/null || true
}

# run_once NAME CMD... -> prints "<ms> <pss_kb>"
run_once() {
  local name=$1 fifo start line ms pid pss
  shift
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  start=$(date +%s%N)
  "$@" >"$fifo" 2>/dev/null &
  pid=$!
  ms=""
  while IFS= read -r -t 60 line; do
    if [[ $line == "MARK first-invoke"* ]]; then
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      break
    fi
  done <"$fifo"
  sleep 3
  pss=$(tree_pss "$pid")
  kill_tree "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$fifo"
  [ -n "$ms" ] || { echo "no first-invoke mark from $name" >&2; exit 1; }
  echo "$ms $pss"
}

app_ms=() app_pss=() bare_ms=() bare_pss=()
run_bare() {
  read -r ms pss < <(run_once bare "$build/bench/bare_webkit" "$repo/ui/dist")
  bare_ms+=("$ms"); bare_pss+=("$pss")
}
run_app() {
  # Its start's own download (the voice-activity model) goes to a dead loopback port: the desktop allows no other.
  read -r ms pss < <(run_once orlavinth env ORLAVINTH_TEST_HOOKS=1 ORLAVINTH_STARTUP_PROBE=1 \
    ORLAVINTH_MODEL_HUB_ORIGIN=http://127.0.0.1:9 "$build/bin/orlavinth")
  app_ms+=("$ms"); app_pss+=("$pss")
}
for i in $(seq "$runs"); do
  if [ $((i % 2)) = 1 ]; then run_bare; run_app; else run_app; run_bare; fi
done

bm=$(printf '%s\n' "${bare_ms[@]}" | median)
am=$(printf '%s\n' "${app_ms[@]}" | median)
bp=$(printf '%s\n' "${bare_pss[@]}" | median)
ap=$(printf '%s\n' "${app_pss[@]}" | median)
echo "runs: $runs each, taking turns to go first"
awk -v am="$am" -v bm="$bm" -v ap="$ap" -v bp="$bp" 'BEGIN {
  printf "start to first answered invoke: orlavinth %d ms, bare WebKitGTK %d ms, ratio %.2f (target <= 1.30)\n", am, bm, am / bm
  printf "idle PSS (app + web processes): orlavinth %.1f MB, bare WebKitGTK %.1f MB, difference %+.1f MB (target <= 60)\n", ap / 1024, bp / 1024, (ap - bp) / 1024
}'
for i in $(seq 0 $((runs - 1))); do echo "${app_ms[i]} ${bare_ms[i]}"; done |
  paired_result "start to first answered invoke" ms like-for-like 1.30
for i in $(seq 0 $((runs - 1))); do awk -v a="${app_pss[i]}" -v b="${bare_pss[i]}" 'BEGIN { printf "%.1f %.1f\n", a / 1024, b / 1024 }'; done |
  paired_result "idle PSS, app + web processes" MB like-for-like "difference <= 60 MB ($(awk -v a="$ap" -v b="$bp" 'BEGIN { printf "%+.1f", (a - b) / 1024 }'))"
