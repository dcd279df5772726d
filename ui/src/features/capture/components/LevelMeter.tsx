// The level meter: a row of thin bars that scrolls from right to left, fed by the latest capture level.
import { useEffect, useRef } from "react";

export const METER_STEP_MS = 52;

export interface MeterState {
  values: number[];
  smoothed: number;
}

/** One step: the oldest value leaves, a new one enters at the right. `r` is uniform in [0, 1). */
export function meterStep(state: MeterState, active: boolean, level: number, r: number): MeterState {
  let smoothed = 0;
  let value = 0;
  if (active) {
    const k = Math.min(1, Math.sqrt(Math.max(0, level)) * 1.7);
    smoothed = state.smoothed * 0.55 + k * 0.45;
    value = smoothed * (0.72 + 0.28 * r);
  }
  return { values: [...state.values.slice(1), value], smoothed };
}

export interface LevelMeterProps {
  bars?: number;
  height?: number;
  colour?: string;
  active: boolean;
  level: () => number;
}

const frame = (f: () => void): (() => void) => {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(f);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(f, 16);
  return () => clearTimeout(id);
};

export function LevelMeter({ bars = 140, height = 36, colour, active, level }: LevelMeterProps) {
  const row = useRef<HTMLDivElement>(null);
  const state = useRef<MeterState>({ values: new Array<number>(bars).fill(0), smoothed: 0 });
  const live = useRef({ active, level });
  useEffect(() => {
    live.current = { active, level };
  });

  useEffect(() => {
    let last = 0;
    let cancel = () => {};
    const tick = () => {
      const at = performance.now();
      if (at - last > METER_STEP_MS) {
        last = at;
        state.current = meterStep(state.current, live.current.active, live.current.level(), Math.random());
        const children = row.current?.children;
        if (children) {
          state.current.values.forEach((v, i) => {
            const bar = children[i] as HTMLElement | undefined;
            if (bar) bar.style.height = `${Math.max(2, v * height)}px`;
          });
        }
      }
      cancel = frame(tick);
    };
    cancel = frame(tick);
    return () => cancel();
  }, [height]);

  return (
    <div
      ref={row}
      className={`meter${active ? " active" : ""}`}
      style={{ height, ...(colour && active ? { color: colour } : {}) }}
      aria-hidden="true"
    >
      {Array.from({ length: bars }, (_, i) => (
        <span key={i} className="meter-bar" />
      ))}
    </div>
  );
}
