// The history list held in memory: reading every record with its segments takes seconds once there are
// thousands, so the light rows are read once per page and then kept in step with the writes.
import type { HistoryEntry, HistoryFilter, TranscriptRecord } from "./records";

/** One list row, frozen so every list handed out can share it, with its title lower-cased once for the search. */
export interface HeldRow {
  entry: Readonly<HistoryEntry>;
  title: string;
}

export interface RowSource {
  /** Every listed record in list order. */
  readAll(): Promise<TranscriptRecord[]>;
  /** The first `count` listed records in list order. */
  readNewest(count: number): Promise<TranscriptRecord[]>;
}

/** Enough rows to fill the screen, read before the rest on a page's first listing. */
export const NEWEST_FIRST = 100;

// Changed by every write of this module in any window of the origin, so another window's held rows go stale.
// Nothing else writes the database; a test that seeds it directly changes the mark too.
const MARK_KEY = "orlavinth.historyMark";

function readMark(): string {
  try {
    return globalThis.localStorage?.getItem(MARK_KEY) ?? "";
  } catch {
    return "";
  }
}

function newMark(): string {
  const mark = `${Date.now()}-${Math.random()}`;
  try {
    globalThis.localStorage?.setItem(MARK_KEY, mark);
  } catch {
    // Without storage only this page's writes are followed.
  }
  return mark;
}

export function toEntry(r: TranscriptRecord): HistoryEntry {
  return {
    id: r.id,
    source: r.source,
    title: r.title,
    createdAt: r.createdAt,
    durationSecs: r.durationSecs,
    language: r.language,
    asrModel: r.asrModel,
    translated: r.translated,
    summarized: r.summarized,
    diarized: r.diarized,
    speakerCount: r.speakerCount,
    favorite: r.favorite,
    segmentCount: Array.isArray(r.segments) ? r.segments.length : 0,
  };
}

const held = (r: TranscriptRecord): HeldRow => ({
  entry: Object.freeze(toEntry(r)),
  title: String(r.title).toLowerCase(),
});

/**
 * Favourites when asked, then the rows whose lower-cased title holds the lower-cased query, in order. The rows
 * are the held ones, frozen: a copy of each on every keystroke would cost more than the search itself.
 */
export function filterRows(rows: readonly HeldRow[], filter: HistoryFilter): HistoryEntry[] {
  const query = (filter.query ?? "").toLowerCase();
  const out: HistoryEntry[] = [];
  for (const r of rows) {
    if ((!filter.favoritesOnly || r.entry.favorite) && (query === "" || r.title.includes(query))) out.push(r.entry);
  }
  return out;
}

// Between titles in the search text; a query holding it is searched title by title instead.
const SEPARATOR = "\u0000";

/**
 * The held rows as the listings hand them out, worked out once per change of the rows rather than per keystroke:
 * the whole list and the favourites as frozen shared lists, and the lower-cased titles joined into one text, so
 * a search runs one string search over it instead of one per title.
 */
class RowIndex {
  private all: readonly HistoryEntry[] | null = null;
  private favorites: readonly HistoryEntry[] | null = null;
  private text = "";
  private starts: Int32Array | null = null;

  constructor(readonly rows: readonly HeldRow[]) {}

  filter(filter: HistoryFilter): HistoryEntry[] {
    const query = (filter.query ?? "").toLowerCase();
    const favoritesOnly = Boolean(filter.favoritesOnly);
    if (query === "") return this.whole(favoritesOnly) as HistoryEntry[];
    if (query.includes(SEPARATOR)) return filterRows(this.rows, filter);
    const { rows } = this;
    const starts = this.titleStarts();
    const out: HistoryEntry[] = [];
    let row = 0;
    let at = this.text.indexOf(query);
    while (at >= 0) {
      // Matches come in text order, so the row that holds one is found by walking on from the last.
      while (starts[row + 1] <= at) row++;
      if (!favoritesOnly || rows[row].entry.favorite) out.push(rows[row].entry);
      // One match is enough for a row; the search goes on after its title.
      at = this.text.indexOf(query, starts[row + 1]);
    }
    return out;
  }

  private whole(favoritesOnly: boolean): readonly HistoryEntry[] {
    if (favoritesOnly) {
      this.favorites ??= Object.freeze(this.rows.filter((r) => r.entry.favorite).map((r) => r.entry));
      return this.favorites;
    }
    this.all ??= Object.freeze(this.rows.map((r) => r.entry));
    return this.all;
  }

  /** Where each title starts in the search text; the entry after the last is past its end. */
  private titleStarts(): Int32Array {
    if (!this.starts) {
      const starts = new Int32Array(this.rows.length + 1);
      let at = 0;
      this.rows.forEach((r, i) => {
        starts[i] = at;
        at += r.title.length + SEPARATOR.length;
      });
      starts[this.rows.length] = at;
      this.text = this.rows.map((r) => r.title).join(SEPARATOR);
      this.starts = starts;
    }
    return this.starts;
  }
}

/**
 * Resolves once the page has drawn what was rendered before the call: the second frame from now has begun, so
 * the first is done. A page that draws no frames (a hidden window) goes on after at most a second.
 */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return resolve();
    const limit = setTimeout(resolve, 1000);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(limit);
        resolve();
      }),
    );
  });
}

/** The first rows of a read under way, and the callers waiting for them. */
interface Newest {
  rows: HeldRow[] | null;
  waiting: ((rows: HeldRow[]) => void)[];
}

interface Reading {
  generation: number;
  rows: Promise<HeldRow[]>;
  newest: Newest;
}

export class HistoryRows {
  private rows: HeldRow[] | null = null;
  private mark = "";
  private factory: IDBFactory | null = null;
  // Bumped at the start and end of every write, so a read that overlapped one is used once but not kept.
  private generation = 0;
  private reading: Reading | null = null;
  private index: RowIndex | null = null;

  constructor(private readonly source: RowSource) {}

  /**
   * `filterRows` over rows this list handed out, answered from an index of them. A list without a query is
   * shared and frozen: a caller that wants to change it makes its own.
   */
  filtered(rows: readonly HeldRow[], filter: HistoryFilter): HistoryEntry[] {
    if (this.index?.rows !== rows) this.index = new RowIndex(rows);
    return this.index.filter(filter);
  }

  /** The held rows when nothing changed them behind this page's back, else null. */
  held(): HeldRow[] | null {
    return this.rows && this.factory === globalThis.indexedDB && this.mark === readMark() ? this.rows : null;
  }

  /**
   * The rows in list order: the held ones, else read anew. While they are read, `newest` is given the first
   * rows of the list as soon as they are in, unless the whole list came first.
   */
  async current(newest?: (rows: HeldRow[]) => void): Promise<HeldRow[]> {
    const held = this.held();
    if (held) return held;
    // Callers that come while a read is under way share it, unless a write has begun since it started.
    if (!this.reading || this.reading.generation !== this.generation) {
      const first: Newest = { rows: null, waiting: [] };
      const reading: Reading = { generation: this.generation, rows: this.readAll(first), newest: first };
      this.reading = reading;
      const settled = () => {
        first.waiting = [];
        if (this.reading === reading) this.reading = null;
      };
      reading.rows.then(settled, settled);
    }
    const reading = this.reading;
    if (newest) {
      if (reading.newest.rows) newest(reading.newest.rows);
      else reading.newest.waiting.push(newest);
    }
    return reading.rows;
  }

  private async readAll(newest: Newest): Promise<HeldRow[]> {
    const generation = this.generation;
    const mark = readMark();
    const factory = globalThis.indexedDB;
    // The newest rows are read first and on their own: the full read takes about a second per 10,000 records.
    let rows: HeldRow[] | null = null;
    try {
      const first = (await this.source.readNewest(NEWEST_FIRST)).map(held);
      newest.rows = first;
      // Fewer than asked for is the whole list.
      if (first.length < NEWEST_FIRST) rows = first;
      const given = newest.waiting.splice(0);
      for (const give of given) give(first);
      // Decoding the full read's answer holds the page for a while, so the newest rows are drawn before it comes.
      if (!rows && given.length > 0) await afterNextFrame();
    } catch {
      // The full read below reports the failure.
    }
    rows ??= (await this.source.readAll()).map(held);
    if (generation === this.generation) {
      this.rows = rows;
      this.mark = mark;
      this.factory = factory;
    }
    return rows;
  }

  writing(): void {
    this.generation++;
  }

  /** Ends a write: unless another window wrote meanwhile, the held rows stay valid under a new shared mark. */
  wrote(apply: (() => void) | null): void {
    this.generation++;
    const valid = this.rows !== null && this.factory === globalThis.indexedDB && this.mark === readMark();
    const mark = newMark();
    if (valid && apply) {
      apply();
      this.mark = mark;
    } else {
      this.rows = null;
    }
  }

  /** The record as stored. */
  put(record: TranscriptRecord): void {
    const rows = this.rows;
    if (!rows) return;
    this.index = null;
    const at = rows.findIndex((r) => r.entry.id === record.id);
    if (at >= 0) rows.splice(at, 1);
    const factory = globalThis.indexedDB;
    try {
      factory.cmp(record.createdAt, record.createdAt);
    } catch {
      return; // not a valid index key, so the index, and with it the list, leaves the record out
    }
    // Newest first, equal times in descending id order, as the index is walked backwards.
    const before = (r: HeldRow) => {
      const byTime = factory.cmp(r.entry.createdAt, record.createdAt);
      return byTime < 0 || (byTime === 0 && factory.cmp(r.entry.id, record.id) < 0);
    };
    let lo = 0;
    let hi = rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (before(rows[mid])) hi = mid;
      else lo = mid + 1;
    }
    rows.splice(lo, 0, held(record));
  }

  remove(id: string): void {
    const rows = this.rows;
    if (!rows) return;
    this.index = null;
    const at = rows.findIndex((r) => r.entry.id === id);
    if (at >= 0) rows.splice(at, 1);
  }
}
