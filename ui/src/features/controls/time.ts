// Times as the screens show them.
export { minutesSeconds } from "../../stores/liveTranscript";

/** Whole seconds as "h:mm:ss" from one hour up, else "mm:ss"; absent or negative counts as 0. */
export function durationText(seconds: number | null | undefined): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? (seconds as number) : 0));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const mmss = `${String(m).padStart(2, "0")}:${String(s).padStart(2, "0")}`;
  return h > 0 ? `${h}:${mmss}` : mmss;
}
