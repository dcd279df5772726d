// Everything the Settings sheet edits, stored under one local-storage key and written after every change.
import { create } from "zustand";
import {
  browserStorage,
  isBoolean,
  isFiniteNumber,
  isString,
  listOf,
  pick,
  readStored,
  recordOf,
  writeStored,
  type Checks,
  type StorageSource,
} from "./persist";

export const UI_PREFERENCES_KEY = "orlavinth.ui.preferences.v1";

/** A clean-up prompt for dictation into one program. */
export interface AppPrompt {
  app: string;
  prompt: string;
}

export interface StoredUiPreferences {
  computeDevice: string;
  appLanguage: string;
  summaryFormat: string;
  histFilter: string;
  segModel: string;
  embModel: string;
  maxSpeakers: string;
  beam: string;
  maxBuffer: string;
  hotkey: string;
  rewriteHotkey: string;
  exportFormat: string;
  customVocab: string;
  obsidianVault: string;
  vadModelPath: string;
  watchFolder: string;
  runInBackground: boolean;
  autoSummarize: boolean;
  autoGenerateTitles: boolean;
  diarizeDefault: boolean;
  skipSilence: boolean;
  wordTimestamps: boolean;
  vadEnabled: boolean;
  dictationStream: boolean;
  dictationCommands: boolean;
  dictationClean: boolean;
  saveDictationHistory: boolean;
  appPrompts: AppPrompt[];
  voiceProfiles: boolean;
  passWindowSec: number;
  updateIntervalSec: number;
}

export interface UiPreferencesFields extends StoredUiPreferences {
  /** The GPU name the web view reports; never stored. */
  detectedGpu: string;
  /** Whether the GPU look-ups at start are still out; never stored. */
  gpuDetection: "detecting" | "done";
}

type KeysOf<T, V> = { [K in keyof T]: T[K] extends V ? K : never }[keyof T];
export type UiBooleanKey = KeysOf<UiPreferencesFields, boolean>;
export type UiNumberKey = KeysOf<UiPreferencesFields, number>;

export interface UiPreferences extends UiPreferencesFields {
  set: <K extends keyof UiPreferencesFields>(key: K, value: UiPreferencesFields[K]) => void;
  setBool: (key: UiBooleanKey, value: boolean) => void;
  setNumber: (key: UiNumberKey, value: number) => void;
  setAppPrompts: (list: AppPrompt[]) => void;
}

export const UI_PREFERENCE_DEFAULTS: StoredUiPreferences = {
  computeDevice: "Auto",
  appLanguage: "English",
  summaryFormat: "Key points + actions",
  histFilter: "All",
  segModel: "Pyannote 3.0",
  embModel: "WeSpeaker",
  maxSpeakers: "Auto",
  beam: "5",
  maxBuffer: "8s",
  hotkey: "Ctrl+Shift+V",
  rewriteHotkey: "Ctrl+Shift+R",
  exportFormat: "Text",
  customVocab: "",
  obsidianVault: "",
  vadModelPath: "",
  watchFolder: "",
  runInBackground: true,
  autoSummarize: false,
  autoGenerateTitles: true,
  diarizeDefault: false,
  skipSilence: true,
  wordTimestamps: false,
  vadEnabled: false,
  dictationStream: false,
  dictationCommands: true,
  dictationClean: false,
  saveDictationHistory: true,
  appPrompts: [],
  voiceProfiles: true,
  passWindowSec: 2.5,
  updateIntervalSec: 2,
};

const CHECKS: Checks<StoredUiPreferences> = {
  computeDevice: isString,
  appLanguage: isString,
  summaryFormat: isString,
  histFilter: isString,
  segModel: isString,
  embModel: isString,
  maxSpeakers: isString,
  beam: isString,
  maxBuffer: isString,
  hotkey: isString,
  rewriteHotkey: isString,
  exportFormat: isString,
  customVocab: isString,
  obsidianVault: isString,
  vadModelPath: isString,
  watchFolder: isString,
  runInBackground: isBoolean,
  autoSummarize: isBoolean,
  autoGenerateTitles: isBoolean,
  diarizeDefault: isBoolean,
  skipSilence: isBoolean,
  wordTimestamps: isBoolean,
  vadEnabled: isBoolean,
  dictationStream: isBoolean,
  dictationCommands: isBoolean,
  dictationClean: isBoolean,
  saveDictationHistory: isBoolean,
  appPrompts: listOf(recordOf<AppPrompt>({ app: isString, prompt: isString })),
  voiceProfiles: isBoolean,
  passWindowSec: isFiniteNumber,
  updateIntervalSec: isFiniteNumber,
};

const STORED_FIELDS = Object.keys(CHECKS) as (keyof StoredUiPreferences)[];

export function createUiPreferences({ storage = browserStorage }: { storage?: StorageSource } = {}) {
  const stored = readStored(storage, UI_PREFERENCES_KEY, UI_PREFERENCE_DEFAULTS, CHECKS);
  return create<UiPreferences>()((set, get) => {
    const setStored = (fields: Partial<UiPreferencesFields>) => {
      set(fields);
      writeStored(storage, UI_PREFERENCES_KEY, pick(get(), STORED_FIELDS));
    };
    return {
      ...stored,
      detectedGpu: "",
      gpuDetection: "detecting",
      set: (key, value) => setStored({ [key]: value }),
      setBool: (key, value) => setStored({ [key]: value }),
      setNumber: (key, value) => setStored({ [key]: value }),
      setAppPrompts: (appPrompts) => setStored({ appPrompts }),
    };
  });
}

export type UiPreferencesStore = ReturnType<typeof createUiPreferences>;

/** This window's settings, read from local storage when the front end starts. */
export const useUiPreferences = createUiPreferences();

// What the core receives for the settings kept as display texts.

function leadingWholeNumber(text: string): number | null {
  const m = /^\d+/.exec(text);
  return m ? Number(m[0]) : null;
}

/** Whisper beam size: the leading whole number of `beam`, 5 when there is none. */
export function beamSize(beam: string): number {
  return leadingWholeNumber(beam) ?? 5;
}

/** Live maximum buffer in seconds: the leading whole number of `maxBuffer`, 8 when there is none. */
export function maxBufferSeconds(maxBuffer: string): number {
  return leadingWholeNumber(maxBuffer) ?? 8;
}

/** Number of speakers to look for: "Auto", empty or unreadable text give 0 (no limit); "6+" gives 6. */
export function maxSpeakersCount(maxSpeakers: string): number {
  if (maxSpeakers === "Auto") return 0;
  return leadingWholeNumber(maxSpeakers) ?? 0;
}

/** The initial prompt from the custom vocabulary: trimmed, or none when empty. */
export function initialPrompt(customVocab: string): string | undefined {
  const t = customVocab.trim();
  return t === "" ? undefined : t;
}

/** The voice-activity model sent with transcriptions: only when enabled and a path is set. */
export function vadModelToSend(prefs: Pick<StoredUiPreferences, "vadEnabled" | "vadModelPath">): string | undefined {
  const path = prefs.vadModelPath.trim();
  return prefs.vadEnabled && path !== "" ? path : undefined;
}

/** The live update interval in whole milliseconds. */
export function updateIntervalMs(updateIntervalSec: number): number {
  return Math.round(updateIntervalSec * 1000);
}
