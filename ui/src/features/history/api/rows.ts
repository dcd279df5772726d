// The history list as the screen shows it: rows from records, speaker counts, and the Today/Earlier split.
import type { HistoryEntry } from "../../../backend";

// The row of one record is the history module's own, so the screen and the held list cannot drift apart.
export { historyEntryOf as entryOf } from "../../../backend";

export const speakerCountOf = (e: Pick<HistoryEntry, "speakerCount" | "diarized">): number =>
  e.speakerCount ?? (e.diarized ? 2 : 1);

export type ListItem =
  | { kind: "heading"; key: string; label: "Today" | "Earlier"; spaced: boolean }
  | { kind: "row"; key: string; entry: HistoryEntry };

type RowItem = Extract<ListItem, { kind: "row" }>;

// A held list hands out the same row objects every time, so each row's time and list item are worked out once
// rather than on every keystroke: a date parse per row was most of the cost of a long list.
const known = new WeakMap<HistoryEntry, { at: number; item: RowItem }>();

function knownRow(e: HistoryEntry) {
  let found = known.get(e);
  if (!found) {
    // An unparsable time is NaN and so falls in no day.
    found = { at: new Date(e.createdAt).getTime(), item: { kind: "row", key: e.id, entry: e } };
    known.set(e, found);
  }
  return found;
}

// The items of a list the history module shares (the whole list, the favourites), for the day they were made
// for: opening the screen again finds them ready.
const itemsOf = new WeakMap<readonly HistoryEntry[], { from: number; items: ListItem[] }>();

/** The flat list the virtual list draws: each group's heading followed by its rows. */
export function listItems(rows: readonly HistoryEntry[], now: number): ListItem[] {
  // The bounds of the current local day, worked out once: a time zone lookup per row is slow over thousands.
  const t = new Date(now);
  const from = new Date(t.getFullYear(), t.getMonth(), t.getDate()).getTime();
  const to = new Date(t.getFullYear(), t.getMonth(), t.getDate() + 1).getTime();
  const made = itemsOf.get(rows);
  if (made?.from === from) return made.items;
  const today: RowItem[] = [];
  const earlier: RowItem[] = [];
  for (const r of rows) {
    const { at, item } = knownRow(r);
    (at >= from && at < to ? today : earlier).push(item);
  }
  const items: ListItem[] = [];
  if (today.length > 0) {
    items.push({ kind: "heading", key: "h-today", label: "Today", spaced: false });
    for (const item of today) items.push(item);
  }
  if (earlier.length > 0) {
    items.push({ kind: "heading", key: "h-earlier", label: "Earlier", spaced: today.length > 0 });
    for (const item of earlier) items.push(item);
  }
  // Only a frozen list is sure to be the same the next time it is seen.
  if (Object.isFrozen(rows)) itemsOf.set(rows, { from, items });
  return items;
}
