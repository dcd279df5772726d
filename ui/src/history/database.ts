// The history database shared by every window of our origin: saved transcripts and remembered voices.
// A connection is opened for each operation and closed after it, so an upgrade from another window is
// never blocked by a connection left open here.
import { openDB, type DBSchema, type IDBPDatabase } from "idb";
import { filterRows, HistoryRows } from "./historyRows";
import type { HistoryEntry, HistoryFilter, TranscriptRecord, VoiceProfile } from "./records";

export const DATABASE_NAME = "OrlavinthDB";
export const DATABASE_VERSION = 2;

interface OrlavinthSchema extends DBSchema {
  transcripts: { key: string; value: TranscriptRecord; indexes: { createdAt: string } };
  voiceProfiles: { key: string; value: VoiceProfile };
}

type Database = IDBPDatabase<OrlavinthSchema>;

export const TRANSCRIPT_NOT_FOUND = "Transcript not found";

function open(): Promise<Database> {
  return openDB<OrlavinthSchema>(DATABASE_NAME, DATABASE_VERSION, {
    // Creates what is missing and leaves existing stores and their records alone, so a version-1 database
    // keeps its transcripts and gains the voices.
    upgrade(db) {
      if (!db.objectStoreNames.contains("transcripts")) {
        const transcripts = db.createObjectStore("transcripts", { keyPath: "id" });
        transcripts.createIndex("createdAt", "createdAt", { unique: false });
      }
      if (!db.objectStoreNames.contains("voiceProfiles")) db.createObjectStore("voiceProfiles", { keyPath: "id" });
    },
  });
}

async function withDatabase<T>(run: (db: Database) => Promise<T>): Promise<T> {
  const db = await open();
  try {
    return await run(db);
  } finally {
    db.close();
  }
}

// The list rows of every record, read once per page and kept in step by the writes of this module; a write in
// another window is noticed by the shared mark.
const rows = new HistoryRows({
  readAll: () =>
    withDatabase(async (db) => {
      // The index ascending is oldest first with equal times in ascending id order; reversed, it is the list order.
      const records = await db.getAllFromIndex("transcripts", "createdAt");
      return records.reverse();
    }),
  readNewest: (count) =>
    withDatabase(async (db) => {
      // Walked backwards, equal times come in descending id order, as in the list.
      const out: TranscriptRecord[] = [];
      let cursor = await db.transaction("transcripts").store.index("createdAt").openCursor(null, "prev");
      while (cursor && out.length < count) {
        out.push(cursor.value);
        cursor = await cursor.continue();
      }
      return out;
    }),
});

/** Runs the write, then brings the held rows in step with what it stored. */
async function written<T>(write: () => Promise<T>, apply: (result: T) => void): Promise<T> {
  rows.writing();
  let result: T;
  try {
    result = await write();
  } catch (failure) {
    rows.wrote(null);
    throw failure;
  }
  rows.wrote(() => apply(result));
  return result;
}

/** Inserts the record, or replaces the record with the same id. */
export async function saveTranscript(record: TranscriptRecord): Promise<void> {
  await written(
    () =>
      withDatabase(async (db) => {
        await db.put("transcripts", record);
      }),
    () => rows.put(record),
  );
}

export function getTranscript(id: string): Promise<TranscriptRecord> {
  return withDatabase(async (db) => {
    const record = await db.get("transcripts", id);
    if (!record) throw new Error(TRANSCRIPT_NOT_FOUND);
    return record;
  });
}

/** Removes the record; an unknown id is no failure. */
export async function deleteTranscript(id: string): Promise<void> {
  await written(
    () => withDatabase((db) => db.delete("transcripts", id)),
    () => rows.remove(id),
  );
}

/**
 * The history rows, newest first (equal times in descending id order), then filtered. On a page's first listing
 * `newest` may be given the filtered first rows before the whole list is in.
 */
export async function listHistory(
  filter: HistoryFilter = {},
  newest?: (entries: HistoryEntry[]) => void,
): Promise<HistoryEntry[]> {
  return rows.filtered(await rows.current(newest && ((first) => newest(filterRows(first, filter)))), filter);
}

/** The filtered rows at once when the held list is valid, else null (the list must be read). */
export function heldHistory(filter: HistoryFilter = {}): HistoryEntry[] | null {
  const held = rows.held();
  return held ? rows.filtered(held, filter) : null;
}

/**
 * Applies `change` to the record as stored at this moment and writes the result, all in one read-write
 * transaction, so changes from other screens, windows or jobs that land meanwhile are never written over.
 * `change` must be synchronous (the transaction ends at the first unrelated await) and keep the id. A record
 * deleted meanwhile stays deleted: the update fails with "Transcript not found" and writes nothing; a `change`
 * that throws writes nothing either. Resolves with the record as written.
 */
export function updateRecord(
  id: string,
  change: (stored: TranscriptRecord) => TranscriptRecord,
): Promise<TranscriptRecord> {
  const run = () =>
    withDatabase(async (db) => {
      const tx = db.transaction("transcripts", "readwrite");
      // The abort rejects the transaction's completion; the failure is reported through the update instead.
      tx.done.catch(() => {});
      const record = await tx.store.get(id);
      let changed: TranscriptRecord;
      try {
        if (!record) throw new Error(TRANSCRIPT_NOT_FOUND);
        changed = change(record);
        if (changed.id !== id) throw new Error(`An update of ${id} may not change its id`);
      } catch (failure) {
        tx.abort();
        throw failure;
      }
      await tx.store.put(changed);
      await tx.done;
      return changed;
    });
  return written(run, (changed) => rows.put(changed));
}

/** Sets the title exactly as given. */
export function renameTranscript(id: string, title: string): Promise<TranscriptRecord> {
  return updateRecord(id, (r) => ({ ...r, title }));
}

export function toggleFavorite(id: string): Promise<TranscriptRecord> {
  return updateRecord(id, (r) => ({ ...r, favorite: !r.favorite }));
}

/** All remembered voices in id order. */
export function listVoiceProfiles(): Promise<VoiceProfile[]> {
  return withDatabase((db) => db.getAll("voiceProfiles"));
}

/** Inserts the profile, or replaces the one with the same id. */
export function putVoiceProfile(profile: VoiceProfile): Promise<void> {
  return withDatabase(async (db) => {
    await db.put("voiceProfiles", profile);
  });
}

export function deleteVoiceProfile(id: string): Promise<void> {
  return withDatabase((db) => db.delete("voiceProfiles", id));
}
