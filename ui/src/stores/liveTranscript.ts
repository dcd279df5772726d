// The lines of the capture session on screen; in memory only.
import { create } from "zustand";

export type CaptureMode = "mic" | "system";

/** A final segment as the capture delivers it; times in seconds, speakers counted from 1. */
export interface FinalSegment {
  id: string;
  start: number;
  text: string;
  translation?: string | null;
  speaker?: number | null;
}

/** One line on screen: `t` the start as minutes and seconds, `o` the recognised text, `x` its translation. */
export interface TranscriptLine {
  key: string;
  id: string;
  t: string;
  o: string;
  x?: string;
  sp?: number;
}

/** The settings in force when the session ended. */
export interface FrozenSettings {
  translate: boolean;
  target: string;
  language: string;
}

export interface LiveTranscriptFields {
  lines: TranscriptLine[];
  partial: string;
  elapsed: number;
  recording: boolean;
  mode: CaptureMode | null;
  savedTranscriptId: string | null;
  finished: boolean;
  frozen: FrozenSettings | null;
  speakerNames: Record<number, string>;
}

export interface LiveTranscript extends LiveTranscriptFields {
  appendFinal: (segment: FinalSegment, jobId?: string | null) => void;
  setPartial: (text: string) => void;
  setTranslation: (id: string, text: string) => void;
  setSpeaker: (id: string, speaker: number) => void;
  setSpeakerName: (speaker: number, name: string) => void;
  setElapsed: (seconds: number) => void;
  setRecording: (on: boolean) => void;
  setMode: (mode: CaptureMode | null) => void;
  setSavedTranscriptId: (id: string | null) => void;
  finalize: (settings: FrozenSettings) => void;
  reset: () => void;
}

const initial = (): LiveTranscriptFields => ({
  lines: [],
  partial: "",
  elapsed: 0,
  recording: false,
  mode: null,
  savedTranscriptId: null,
  finished: false,
  frozen: null,
  speakerNames: {},
});

/**
 * A time in seconds as every screen writes it: "mm:ss", and "h:mm:ss" from one hour up (3725.9 gives "1:02:05");
 * below 0 or unknown counts as 0.
 */
export function clockTime(seconds: number | null | undefined): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? (seconds as number) : 0));
  const h = Math.floor(total / 3600);
  const mmss = `${String(Math.floor((total % 3600) / 60)).padStart(2, "0")}:${String(total % 60).padStart(2, "0")}`;
  return h > 0 ? `${h}:${mmss}` : mmss;
}

const sameText = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export function createLiveTranscript() {
  return create<LiveTranscript>()((set) => ({
    ...initial(),
    appendFinal: (segment, jobId) =>
      set((state) => {
        const key = jobId ? `${jobId}:${segment.id}` : segment.id;
        if (state.lines.some((l) => l.key === key)) return state;
        const last = state.lines.at(-1);
        // The same phrase twice in a row is a repeat of the recogniser, not speech.
        if (last && sameText(last.o, segment.text)) return state;
        const line: TranscriptLine = { key, id: segment.id, t: clockTime(segment.start), o: segment.text };
        if (segment.translation != null) line.x = segment.translation;
        if (segment.speaker != null) line.sp = segment.speaker;
        return { lines: [...state.lines, line] };
      }),
    setPartial: (partial) => set({ partial }),
    setTranslation: (id, text) => set((s) => ({ lines: s.lines.map((l) => (l.id === id ? { ...l, x: text } : l)) })),
    setSpeaker: (id, speaker) => set((s) => ({ lines: s.lines.map((l) => (l.id === id ? { ...l, sp: speaker } : l)) })),
    setSpeakerName: (speaker, name) =>
      set((s) => {
        const names = { ...s.speakerNames };
        const trimmed = name.trim();
        if (trimmed === "") delete names[speaker];
        else names[speaker] = trimmed;
        return { speakerNames: names };
      }),
    setElapsed: (elapsed) => set({ elapsed }),
    setRecording: (recording) => set({ recording }),
    setMode: (mode) => set({ mode }),
    setSavedTranscriptId: (savedTranscriptId) => set({ savedTranscriptId }),
    finalize: (frozen) => set({ finished: true, recording: false, frozen: { ...frozen }, partial: "" }),
    reset: () => set(initial()),
  }));
}

export type LiveTranscriptStore = ReturnType<typeof createLiveTranscript>;

export const useLiveTranscript = createLiveTranscript();
