// The result line of the benchmarks written for node, the same as bench_timing.hpp prints: medians of both sides,
// the spread of the per-round ratios, the round count, what the baseline is, and the load average.
import { readFileSync } from "node:fs";

export const median = (xs) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export const loadAverage = () =>
  readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

/**
 * Prints the medians of `ours` and `baseline` (taken in pairs, one pair a round), the min, median and max of the
 * paired ratios and a RESULT line for bench/run. `kind` says what the baseline is: "like-for-like" (the same work
 * done another way), "bound" (a floor the work cannot beat or a worst case) or "other work" (a different job,
 * for scale).
 */
export function printResult(
  name,
  ours,
  baseline,
  unit,
  { kind, target = "-", digits = 1 },
) {
  const ratios = ours.map((o, i) => o / baseline[i]).sort((a, b) => a - b);
  const [o, b] = [median(ours), median(baseline)];
  const spread = [ratios[0], median(ratios), ratios.at(-1)].map((r) =>
    r.toFixed(3),
  );
  console.log(
    `${name}: ${o.toFixed(digits)} ${unit} against ${b.toFixed(digits)} ${unit}, paired ratios ` +
      `${spread.join(" / ")} (min / median / max of ${ratios.length}), load average ${loadAverage()}`,
  );
  console.log(
    [
      "RESULT",
      name,
      `${o.toFixed(digits)} ${unit}`,
      `${b.toFixed(digits)} ${unit}`,
      ...spread,
      ratios.length,
      kind,
      target,
    ].join("\t"),
  );
}
