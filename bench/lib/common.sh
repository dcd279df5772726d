# shellcheck shell=bash
# Sourced by the shell benchmarks: their work folder, medians and the result line bench/run reads (the same as
# bench_timing.hpp and results.mjs print).

# Makes the folder `work`, removed on exit after the commands of bench_cleanup (none unless the script sets it).
make_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/orlavinth-bench.XXXXXX")
  bench_cleanup=${bench_cleanup:-:}
  trap 'eval "$bench_cleanup"; rm -rf "$work"' EXIT
}

# The median of the numbers on standard input, one a line; of an even count the upper middle one, as
# bench_timing.hpp and results.mjs take it.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int(NR / 2) + 1] }'; }

# paired_result NAME UNIT KIND TARGET < PAIRS: one "ours baseline" pair a line, a round each. Prints the medians,
# the min, median and max of the per-round ratios and the load average, then the RESULT line. KIND says what
# the baseline is: "like-for-like" (the same work done another way), "bound" (a floor the work cannot beat or a worst case),
# "computed" (a difference of runs) or "other work" (a different job, for scale); TARGET the highest acceptable
# ratio or "-".
paired_result() {
  local name=$1 unit=$2 kind=$3 target=$4 pairs ours base spread low mid high n
  pairs=$(cat)
  ours=$(awk '{ print $1 }' <<<"$pairs" | median)
  base=$(awk '{ print $2 }' <<<"$pairs" | median)
  spread=$(awk '{ printf "%.6f\n", $1 / $2 }' <<<"$pairs" | sort -n |
    awk '{ a[NR] = $1 } END { printf "%.3f\t%.3f\t%.3f\t%d", a[1], a[int(NR / 2) + 1], a[NR], NR }')
  IFS=$'\t' read -r low mid high n <<<"$spread"
  echo "$name: $ours $unit against $base $unit, paired ratios $low / $mid / $high (min / median / max of $n)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'RESULT\t%s\t%s %s\t%s %s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$ours" "$unit" "$base" "$unit" "$low" "$mid" \
    "$high" "$n" "$kind" "$target"
}
