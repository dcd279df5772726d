// The history database as the screens reach it through the backend.
import * as db from "../history/database";
import type { HistoryEntry, HistoryFilter, TranscriptRecord } from "../history/records";
import { isDesktopShell } from "./core";

export type { HistoryEntry, HistoryFilter, TranscriptRecord, TranscriptSegment } from "../history/records";
export { toEntry as historyEntryOf } from "../history/historyRows";

/** The saved transcripts, newest first, filtered; empty in a plain browser. */
export async function listHistory(filter: HistoryFilter = {}): Promise<HistoryEntry[]> {
  if (!isDesktopShell()) return [];
  return db.listHistory(filter);
}

export const getTranscript = (id: string): Promise<TranscriptRecord> => db.getTranscript(id);
export const saveTranscript = (record: TranscriptRecord): Promise<void> => db.saveTranscript(record);
export const deleteTranscript = (id: string): Promise<void> => db.deleteTranscript(id);
export const renameTranscript = (id: string, title: string): Promise<TranscriptRecord> =>
  db.renameTranscript(id, title);
export const toggleFavorite = (id: string): Promise<TranscriptRecord> => db.toggleFavorite(id);
