// The events the front end hears: the core's own, and the front-end events every window exchanges.
import { emit, listen } from "../ipc/bridge";
import { isDesktopShell } from "./core";
import type { LiveSegment, LiveSessionEnded } from "./live";
import type { WhisperSegment } from "./sidecar";

/** Download progress of a model file; `total` is 0 (and `progress` 0) when the server sent no length. */
export interface ModelProgress {
  id: string;
  received: number;
  total: number;
  progress: number;
}

export interface CoreEvents {
  "deep-link": string;
  "dictation:toggle": null;
  "rewrite:toggle": null;
  new_segment: WhisperSegment;
  /** Percent; null when not finite. */
  transcribe_progress: number | null;
  /** The share (0 to 1) of an in-process file job's audio decoded so far. */
  "engine:progress": { jobId: string; progress: number };
  "model:progress": ModelProgress;
  "model:done": { id: string };
  "model:error": { id: string; message: string };
  "llm:progress": ModelProgress;
  "llm:done": { id: string };
  "llm:error": { id: string; message: string };
  /** [received, total] bytes. */
  download_progress: [number, number];
  "summary:token": { jobId: string; text: string };
  "summary:done": { jobId: string; text?: string };
  "summary:error": { jobId: string; message: string };
  "link:progress": { stage: "downloading"; progress: number | null };
  live_partial: { text?: string };
  live_segment: LiveSegment;
  live_level: { rms: number | null };
  live_error: { message: string };
  live_session_ended: LiveSessionEnded;
}

/** A final segment as the front-end events carry it; seconds, speakers counted from 1. */
export interface FinalSegment {
  id: string;
  start: number;
  end: number;
  text: string;
  translation?: string;
  speaker?: number;
}

export type ProgressStage = "downloading-model" | "transcribing" | "diarizing" | "preparing-speakers";

export interface FrontEvents {
  "capture:state": { jobId: string; state: "recording" | "stopped"; elapsedSecs: number };
  "capture:level": { jobId: string; rms: number | null };
  "transcript:partial": { jobId: string; segmentId: "live-partial"; text: string };
  "transcript:final": { jobId: string; segment: FinalSegment };
  "transcript:translation": { id: string; translation: string };
  "transcribe:progress": { jobId: string; stage: ProgressStage; progress: number };
  "transcribe:done": { jobId: string; durationSecs: number; transcriptId?: string };
  "transcribe:error": { jobId: string; message: string };
  "transcribe:speakers": {
    jobId: string;
    speakers: { id: string; speaker: number }[];
    count: number;
    names: Record<number, string>;
  };
  "system:warning": { message: string };
  "dictation:state": { state: "listening" | "transcribing" | "idle" };
  "rewrite:state": { state: "listening" | "working" | "error" | "idle"; message?: string };
  "app:theme": { theme: "light" | "dark" };
}

export type Events = CoreEvents & FrontEvents;
export type EventName = keyof Events;

/** Subscribes to an event by name; the handler gets the payload. Resolves to the unsubscribe function. */
export async function onEvent<K extends EventName>(
  name: K,
  handler: (payload: Events[K]) => void,
): Promise<() => void> {
  return listen<Events[K]>(name, (e) => handler(e.payload));
}

/** Sends a front-end event to every window (this one included). */
export function emitEvent<K extends keyof FrontEvents>(name: K, payload: FrontEvents[K]): Promise<void> {
  return emit(name, payload);
}

/** The sign-in callback URLs handed to the running application; nothing in a plain browser. */
export async function onDeepLink(handler: (url: string) => void): Promise<() => void> {
  if (!isDesktopShell()) return () => {};
  return onEvent("deep-link", handler);
}
