// The two time-stamp forms of the exports.

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** "HH:MM:SS" + separator + "mmm", rounded to whole milliseconds; hours take as many digits as they need. */
export function longStamp(seconds: number, separator: "," | "."): string {
  const ms = Math.max(0, Math.round(seconds * 1000));
  const h = Math.floor(ms / 3_600_000);
  const m = Math.floor((ms % 3_600_000) / 60_000);
  const s = Math.floor((ms % 60_000) / 1000);
  return `${pad(h)}:${pad(m)}:${pad(s)}${separator}${pad(ms % 1000, 3)}`;
}

/** "m:ss", or "h:mm:ss" from one hour on; seconds rounded down. */
export function shortStamp(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${m}:${pad(s)}`;
}
