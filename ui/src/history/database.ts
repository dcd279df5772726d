// The history database shared by every window of our origin: saved transcripts and remembered voices.
// A connection is opened for each operation and closed after it, so an upgrade from another window is
// never blocked by a connection left open here.
import { openDB, type DBSchema, type IDBPDatabase } from "idb";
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

/** Inserts the record, or replaces the record with the same id. */
export function saveTranscript(record: TranscriptRecord): Promise<void> {
  return withDatabase(async (db) => {
    await db.put("transcripts", record);
  });
}

export function getTranscript(id: string): Promise<TranscriptRecord> {
  return withDatabase(async (db) => {
    const record = await db.get("transcripts", id);
    if (!record) throw new Error(TRANSCRIPT_NOT_FOUND);
    return record;
  });
}

/** Removes the record; an unknown id is no failure. */
export function deleteTranscript(id: string): Promise<void> {
  return withDatabase((db) => db.delete("transcripts", id));
}

function toEntry(r: TranscriptRecord): HistoryEntry {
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

/** The history rows, newest first (equal times in descending id order), then filtered. */
export function listHistory(filter: HistoryFilter = {}): Promise<HistoryEntry[]> {
  return withDatabase(async (db) => {
    const rows: HistoryEntry[] = [];
    let cursor = await db.transaction("transcripts").store.index("createdAt").openCursor(null, "prev");
    while (cursor) {
      rows.push(toEntry(cursor.value));
      cursor = await cursor.continue();
    }
    const query = (filter.query ?? "").toLowerCase();
    return rows.filter(
      (r) => (!filter.favoritesOnly || r.favorite) && (query === "" || String(r.title).toLowerCase().includes(query)),
    );
  });
}

/** Reads, changes and writes one record in a single transaction; fails when there is none. */
function updateTranscript(id: string, change: (r: TranscriptRecord) => TranscriptRecord): Promise<TranscriptRecord> {
  return withDatabase(async (db) => {
    const tx = db.transaction("transcripts", "readwrite");
    const record = await tx.store.get(id);
    if (!record) {
      tx.abort();
      // The abort rejects the transaction's completion; nobody waits for it.
      tx.done.catch(() => {});
      throw new Error(TRANSCRIPT_NOT_FOUND);
    }
    const changed = change(record);
    await tx.store.put(changed);
    await tx.done;
    return changed;
  });
}

/** Sets the title exactly as given. */
export function renameTranscript(id: string, title: string): Promise<TranscriptRecord> {
  return updateTranscript(id, (r) => ({ ...r, title }));
}

export function toggleFavorite(id: string): Promise<TranscriptRecord> {
  return updateTranscript(id, (r) => ({ ...r, favorite: !r.favorite }));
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
