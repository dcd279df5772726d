// The history database as the screens reach it through the backend.
import * as db from "../history/database";
import type { HistoryEntry, HistoryFilter, TranscriptRecord } from "../history/records";
import { isDesktopShell } from "./core";

export type { HistoryEntry, HistoryFilter, TranscriptRecord, TranscriptSegment } from "../history/records";
export { toEntry as historyEntryOf } from "../history/historyRows";

/**
 * The saved transcripts, newest first, filtered; empty in a plain browser. On a page's first listing `newest`
 * may be given the first of them before the whole list is in.
 */
export async function listHistory(
  filter: HistoryFilter = {},
  newest?: (entries: HistoryEntry[]) => void,
): Promise<HistoryEntry[]> {
  if (!isDesktopShell()) return [];
  return db.listHistory(filter, newest);
}

/** The same list at once when it is held in memory and unchanged, else null. */
export function heldHistory(filter: HistoryFilter = {}): HistoryEntry[] | null {
  if (!isDesktopShell()) return [];
  return db.heldHistory(filter);
}

export const getTranscript = (id: string): Promise<TranscriptRecord> => db.getTranscript(id);
/** Stores a new record whole; a record that may have changed since it was read is changed with `updateRecord`. */
export const saveTranscript = (record: TranscriptRecord): Promise<void> => db.saveTranscript(record);
/**
 * Changes the stored record in one step: `change` gets the record as stored now and gives it back changed,
 * touching only what the caller changes. Fails with "Transcript not found", writing nothing, when it was deleted.
 */
export const updateRecord = (
  id: string,
  change: (stored: TranscriptRecord) => TranscriptRecord,
): Promise<TranscriptRecord> => db.updateRecord(id, change);
export const deleteTranscript = (id: string): Promise<void> => db.deleteTranscript(id);
export const renameTranscript = (id: string, title: string): Promise<TranscriptRecord> =>
  db.renameTranscript(id, title);
export const toggleFavorite = (id: string): Promise<TranscriptRecord> => db.toggleFavorite(id);
