// The prompt chosen by the program dictated into, and the history record of a dictation.
import type { TranscriptRecord } from "../../../backend";
import { AUTO_DETECT } from "../../../i18n/languages";
import { locale } from "../../../runtime";
import type { AppPrompt } from "../../../stores/uiPreferences";

/**
 * The clean-up prompt for the program named `app`: the first entry whose name contains it or is contained in
 * it (both trimmed, in lower case). Null means the default prompt: no entry, or one with a blank prompt.
 */
export function promptForApp(app: string, prompts: readonly AppPrompt[]): string | null {
  const name = app.trim().toLowerCase();
  if (!name) return null;
  for (const entry of prompts) {
    const key = entry.app.trim().toLowerCase();
    if (key && (key.includes(name) || name.includes(key))) return entry.prompt.trim() || null;
  }
  return null;
}

export interface DictationRecordInput {
  /** Milliseconds since 1970: the moment of saving. */
  at: number;
  phrases: readonly string[];
  language: string;
  asrModel: string;
  mediaPath: string | null;
}

export function dictationRecord({
  at,
  phrases,
  language,
  asrModel,
  mediaPath,
}: DictationRecordInput): TranscriptRecord {
  const date = new Date(at);
  return {
    id: `dictation-${at}`,
    source: "dictation",
    title: `Dictation — ${date.toLocaleString(locale())}`,
    createdAt: date.toISOString(),
    durationSecs: 0,
    language: language && language !== AUTO_DETECT ? language : null,
    asrModel,
    translated: false,
    targetLanguage: null,
    summarized: false,
    summary: null,
    mediaPath,
    diarized: false,
    speakerCount: null,
    favorite: false,
    segments: phrases.map((text, i) => ({
      id: `seg-${at}-${i}`,
      start: 0,
      end: 0,
      text,
      translation: null,
      speaker: null,
    })),
  };
}
