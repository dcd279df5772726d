// The records kept in the history database.

export type TranscriptSource = "record" | "live" | "file" | "link" | "dictation";

/** A piece of text with its times in seconds; speakers counted from 1. */
export interface TranscriptSegment {
  id: string;
  start: number;
  end: number;
  text: string;
  translation: string | null;
  speaker: number | null;
}

/** One saved transcript. `createdAt` is ISO 8601 in UTC with milliseconds, so text order is time order. */
export interface TranscriptRecord {
  id: string;
  source: TranscriptSource;
  title: string;
  createdAt: string;
  durationSecs: number;
  language: string | null;
  asrModel: string;
  translated: boolean;
  targetLanguage: string | null;
  summarized: boolean;
  summary: string | null;
  mediaPath: string | null;
  diarized: boolean;
  speakerCount: number | null;
  favorite: boolean;
  segments: TranscriptSegment[];
  speakerNames?: Record<number, string>;
}

/** One row of the history list: a record without its segments, summary, media, target and names. */
export interface HistoryEntry {
  id: string;
  source: TranscriptSource;
  title: string;
  createdAt: string;
  durationSecs: number;
  language: string | null;
  asrModel: string;
  translated: boolean;
  summarized: boolean;
  diarized: boolean;
  speakerCount: number | null;
  favorite: boolean;
  segmentCount: number;
}

export interface HistoryFilter {
  favoritesOnly?: boolean;
  query?: string;
}

/** A remembered voice. */
export interface VoiceProfile {
  id: string;
  name: string;
  embedding: number[];
  embModel: string;
  createdAt: string;
  updatedAt: string;
}
