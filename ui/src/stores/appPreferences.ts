// The choices made on the screens and the navigation state. The stored fields live under one local-storage
// key; the others last for this window's run only. Each window holds its own copy.
import { create } from "zustand";
import { DEFAULT_MODEL, type SpeechModelRecord } from "../catalogs/speechModels";
import {
  browserStorage,
  isBoolean,
  isString,
  listOf,
  oneOf,
  pick,
  readStored,
  recordOf,
  writeStored,
  type Checks,
  type StorageSource,
} from "./persist";

export const APP_PREFERENCES_KEY = "orlavinth.app.preferences.v1";

export type Theme = "light" | "dark";
export type Screen = "record" | "file" | "link" | "live" | "history" | "transcript";

/** A GPU as the core lists it. */
export interface GpuDevice {
  index: number;
  name: string;
  description: string | null;
  type: string;
}

/** A file handed to the File screen. */
export interface PendingFile {
  path: string;
  name: string;
  source: string;
  title: string;
}

export interface StoredAppPreferences {
  theme: Theme;
  translate: boolean;
  diarize: boolean;
  timestamps: boolean;
  model: SpeechModelRecord;
  summaryModel: string;
  accent: string;
  language: string;
  target: string;
  provider: string;
  micDevice: string;
  sysSource: string;
  sidebarCollapsed: boolean;
  recentLangs: string[];
}

export interface AppPreferencesFields extends StoredAppPreferences {
  screen: Screen;
  readyModels: SpeechModelRecord[];
  gpuDevices: GpuDevice[];
  pip: boolean;
  pendingFile: PendingFile | null;
  activeTranscriptId: string | null;
  settingsOpen: boolean;
  settingsTab: string;
}

export interface AppPreferences extends AppPreferencesFields {
  setScreen: (screen: Screen) => void;
  toggleTheme: () => void;
  setTheme: (theme: Theme) => void;
  setAccent: (accent: string) => void;
  setTranslate: (on: boolean) => void;
  setDiarize: (on: boolean) => void;
  setTimestamps: (on: boolean) => void;
  setModel: (model: SpeechModelRecord) => void;
  setSummaryModel: (id: string) => void;
  setField: <K extends keyof AppPreferencesFields>(key: K, value: AppPreferencesFields[K]) => void;
  setSidebarCollapsed: (on: boolean) => void;
  setReadyModels: (models: SpeechModelRecord[]) => void;
  setGpuDevices: (devices: GpuDevice[]) => void;
  setPip: (on: boolean) => void;
  setPendingFile: (file: PendingFile | null) => void;
  setActiveTranscriptId: (id: string | null) => void;
  openSettings: (tab?: string) => void;
  closeSettings: () => void;
}

export const APP_PREFERENCE_DEFAULTS: StoredAppPreferences = {
  theme: "light",
  translate: false,
  diarize: false,
  timestamps: true,
  model: DEFAULT_MODEL,
  summaryModel: "qwen3-1.7b-q4km",
  accent: "default",
  language: "Auto Detect",
  target: "English",
  provider: "Google Translate",
  micDevice: "Default Microphone",
  sysSource: "System Audio (all)",
  sidebarCollapsed: false,
  recentLangs: [],
};

const CHECKS: Checks<StoredAppPreferences> = {
  theme: oneOf("light", "dark"),
  translate: isBoolean,
  diarize: isBoolean,
  timestamps: isBoolean,
  model: recordOf<SpeechModelRecord>({
    id: isString,
    name: isString,
    size: isString,
    langNote: isString,
    backend: isString,
  }),
  summaryModel: isString,
  accent: isString,
  language: isString,
  target: isString,
  provider: isString,
  micDevice: isString,
  sysSource: isString,
  sidebarCollapsed: isBoolean,
  recentLangs: listOf(isString),
};

const STORED_FIELDS = Object.keys(CHECKS) as (keyof StoredAppPreferences)[];

export const AUTO_DETECT = "Auto Detect";
const RECENT_LIMIT = 3;

/** The recent-languages list after `name` was chosen as spoken language or target. */
export function withRecentLanguage(recent: readonly string[], name: string): string[] {
  if (name === AUTO_DETECT) return [...recent];
  return [name, ...recent.filter((n) => n !== name)].slice(0, RECENT_LIMIT);
}

/** Sets the attribute that chooses the style sheet's palette. */
export function applyAppearance(theme: Theme, root: HTMLElement | null = defaultRoot()): void {
  root?.setAttribute("data-appearance", theme);
}

function defaultRoot(): HTMLElement | null {
  return typeof document === "undefined" ? null : document.documentElement;
}

export interface AppPreferencesOptions {
  storage?: StorageSource;
  root?: () => HTMLElement | null;
}

export function createAppPreferences({ storage = browserStorage, root = defaultRoot }: AppPreferencesOptions = {}) {
  const stored = readStored(storage, APP_PREFERENCES_KEY, APP_PREFERENCE_DEFAULTS, CHECKS);
  return create<AppPreferences>()((set, get) => {
    const save = () => writeStored(storage, APP_PREFERENCES_KEY, pick(get(), STORED_FIELDS));
    const setStored = (fields: Partial<AppPreferencesFields>) => {
      set(fields);
      save();
    };
    const setTheme = (theme: Theme) => {
      setStored({ theme });
      applyAppearance(theme, root());
    };
    return {
      ...stored,
      screen: "live",
      readyModels: [],
      gpuDevices: [],
      pip: false,
      pendingFile: null,
      activeTranscriptId: null,
      settingsOpen: false,
      settingsTab: "general",

      setScreen: (screen) => set({ screen }),
      toggleTheme: () => setTheme(get().theme === "light" ? "dark" : "light"),
      setTheme,
      setAccent: (accent) => setStored({ accent }),
      setTranslate: (translate) => setStored({ translate }),
      setDiarize: (diarize) => setStored({ diarize }),
      setTimestamps: (timestamps) => setStored({ timestamps }),
      setModel: (model) => setStored({ model }),
      setSummaryModel: (summaryModel) => setStored({ summaryModel }),
      setField: (key, value) => {
        const fields: Partial<AppPreferencesFields> = { [key]: value };
        if ((key === "language" || key === "target") && typeof value === "string") {
          fields.recentLangs = withRecentLanguage(get().recentLangs, value);
        }
        setStored(fields);
      },
      setSidebarCollapsed: (sidebarCollapsed) => setStored({ sidebarCollapsed }),
      setReadyModels: (readyModels) => set({ readyModels }),
      setGpuDevices: (gpuDevices) => set({ gpuDevices }),
      setPip: (pip) => set({ pip }),
      setPendingFile: (pendingFile) => set({ pendingFile }),
      setActiveTranscriptId: (activeTranscriptId) => set({ activeTranscriptId }),
      openSettings: (tab = "general") => set({ settingsOpen: true, settingsTab: tab }),
      closeSettings: () => set({ settingsOpen: false }),
    };
  });
}

export type AppPreferencesStore = ReturnType<typeof createAppPreferences>;

/** This window's preferences, read from local storage when the front end starts. */
export const useAppPreferences = createAppPreferences();
