// What the floating live window keeps: its lines, the running partial text and the recording flag, changed
// only by the main window's events; and its two stored choices.
import { APP_PREFERENCES_KEY } from "../../../stores/appPreferences";
import { clockTime } from "../../../stores/liveTranscript";

export const MAX_LINES = 121;
export const VIEW_MODE_KEY = "orlavinth.pip.viewmode";

export type ViewMode = "mix" | "original" | "translated";
export type PipTheme = "light" | "dark";

export interface PipLine {
  id: string;
  t: string;
  text: string;
  speaker: number | null;
  translation: string | null;
}

export interface PipState {
  lines: PipLine[];
  partial: string;
  recording: boolean;
}

export const EMPTY: PipState = { lines: [], partial: "", recording: false };

const same = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export function withFinal(
  state: PipState,
  segment: { id: string; start: number; text: string; speaker?: number | null },
): PipState {
  const last = state.lines.at(-1);
  if (segment.text.trim() === "" || (last && same(last.text, segment.text))) return state;
  const kept = state.lines.length + 1 > MAX_LINES ? state.lines.slice(-(MAX_LINES - 1)) : state.lines;
  const line: PipLine = {
    id: segment.id,
    t: clockTime(segment.start),
    text: segment.text,
    speaker: segment.speaker ?? null,
    translation: null,
  };
  return { ...state, lines: [...kept, line] };
}

export function withTranslation(state: PipState, id: string, translation: string): PipState {
  if (!state.lines.some((l) => l.id === id)) return state;
  return { ...state, lines: state.lines.map((l) => (l.id === id ? { ...l, translation } : l)) };
}

/** A capture's state: its first "recording" empties the window; a stop drops the partial text. */
export function withCaptureState(state: PipState, captureState: string): PipState {
  const recording = captureState === "recording";
  if (recording && !state.recording) return { lines: [], partial: "", recording };
  if (!recording) return { ...state, partial: "", recording };
  return state;
}

export function withPartial(state: PipState, segmentId: string, text: string | undefined): PipState {
  return segmentId === "live-partial" ? { ...state, partial: text ?? "" } : state;
}

export function readTheme(storage: Pick<Storage, "getItem"> = localStorage): PipTheme {
  try {
    const stored = JSON.parse(storage.getItem(APP_PREFERENCES_KEY) ?? "null") as { theme?: unknown } | null;
    return stored?.theme === "dark" ? "dark" : "light";
  } catch {
    return "light";
  }
}

export function readViewMode(storage: Pick<Storage, "getItem"> = localStorage): ViewMode {
  try {
    const v = storage.getItem(VIEW_MODE_KEY);
    return v === "original" || v === "translated" ? v : "mix";
  } catch {
    return "mix";
  }
}

export function writeViewMode(mode: ViewMode, storage: Pick<Storage, "setItem"> = localStorage): void {
  try {
    storage.setItem(VIEW_MODE_KEY, mode);
  } catch {
    // the choice lasts for this run only
  }
}

export const PALETTES = {
  dark: {
    background: "#1c1c1e",
    header: "#26262a",
    text: "#fff",
    secondary: "#8a8a8a",
    translation: "#c7c7cc",
    border: "rgba(255,255,255,0.16)",
    hairline: "rgba(255,255,255,0.09)",
    hover: "rgba(255,255,255,0.1)",
    chip: "#2c2c2e",
    chipBorder: "rgba(255,255,255,0.18)",
    shadow: "0 12px 40px rgba(0,0,0,0.5)",
    idleDot: "#7a7a7a",
  },
  light: {
    background: "#ffffff",
    header: "#f4f4f6",
    text: "#1c1c1e",
    secondary: "#7a7a80",
    translation: "#55555c",
    border: "rgba(0,0,0,0.16)",
    hairline: "rgba(0,0,0,0.08)",
    hover: "rgba(0,0,0,0.07)",
    chip: "#f2f2f4",
    chipBorder: "rgba(0,0,0,0.12)",
    shadow: "0 12px 40px rgba(0,0,0,0.22)",
    idleDot: "#a8a8ae",
  },
} as const;

export const RECORDING_DOT = "#ff453a";

const SPEAKER_COLOURS = ["#ff9f0a", "#64d2ff", "#7d7aff", "#34c759", "#ff6482", "#da8fff"];
export const pipSpeakerColour = (speaker: number): string => SPEAKER_COLOURS[(((speaker - 1) % 6) + 6) % 6];
