// The history list as the screen shows it: rows from records, speaker counts, and the Today/Earlier split.
import type { HistoryEntry } from "../../../backend";

// The row of one record is the history module's own, so the screen and the held list cannot drift apart.
export { historyEntryOf as entryOf } from "../../../backend";

export const speakerCountOf = (e: Pick<HistoryEntry, "speakerCount" | "diarized">): number =>
  e.speakerCount ?? (e.diarized ? 2 : 1);

export function splitByDay(rows: readonly HistoryEntry[], now: number) {
  // The bounds of the current local day, worked out once: a time zone lookup per row is slow over thousands.
  const t = new Date(now);
  const from = new Date(t.getFullYear(), t.getMonth(), t.getDate()).getTime();
  const to = new Date(t.getFullYear(), t.getMonth(), t.getDate() + 1).getTime();
  const today: HistoryEntry[] = [];
  const earlier: HistoryEntry[] = [];
  for (const r of rows) {
    // An unparsable time is NaN and so falls in no day.
    const at = new Date(r.createdAt).getTime();
    (at >= from && at < to ? today : earlier).push(r);
  }
  return { today, earlier };
}

export type ListItem =
  | { kind: "heading"; key: string; label: "Today" | "Earlier"; spaced: boolean }
  | { kind: "row"; key: string; entry: HistoryEntry };

/** The flat list the virtual list draws: each group's heading followed by its rows. */
export function listItems(rows: readonly HistoryEntry[], now: number): ListItem[] {
  const { today, earlier } = splitByDay(rows, now);
  const items: ListItem[] = [];
  if (today.length > 0) {
    items.push({ kind: "heading", key: "h-today", label: "Today", spaced: false });
    for (const e of today) items.push({ kind: "row", key: e.id, entry: e });
  }
  if (earlier.length > 0) {
    items.push({ kind: "heading", key: "h-earlier", label: "Earlier", spaced: today.length > 0 });
    for (const e of earlier) items.push({ kind: "row", key: e.id, entry: e });
  }
  return items;
}
