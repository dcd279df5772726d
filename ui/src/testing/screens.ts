// Shared set-up of the screen tests: fresh stores, a fresh history database, and records to put in it.
import { IDBFactory } from "fake-indexeddb";
import type { TranscriptRecord } from "../backend";
import { useAppPreferences } from "../stores/appPreferences";
import { useLiveTranscript } from "../stores/liveTranscript";
import { useMenu } from "../stores/menu";
import { useUiPreferences } from "../stores/uiPreferences";

export function freshState(): void {
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
  useAppPreferences.setState(useAppPreferences.getInitialState(), true);
  useUiPreferences.setState(useUiPreferences.getInitialState(), true);
  useLiveTranscript.setState(useLiveTranscript.getInitialState(), true);
  useMenu.setState(useMenu.getInitialState(), true);
}

export function record(over: Partial<TranscriptRecord> & { id: string }): TranscriptRecord {
  return {
    source: "file",
    title: over.id,
    createdAt: "2026-01-02T03:00:00.000Z",
    durationSecs: 10,
    language: "English",
    asrModel: "whisper-base",
    translated: false,
    targetLanguage: null,
    summarized: false,
    summary: null,
    mediaPath: null,
    diarized: false,
    speakerCount: null,
    favorite: false,
    segments: [],
    ...over,
  };
}
