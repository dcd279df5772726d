// One live session of the core: microphone and/or loopback capture with chunked or streaming recognition.
import { call, type SentWhole } from "./core";
import type { AudioDevice } from "./devices";

export interface StartLiveRequest {
  device: AudioDevice | null;
  outputDevice: AudioDevice | null;
  lang: string | null;
  translate: boolean;
  diarizeModel: string | null;
  initPrompt: string | null;
  skipSilence: boolean;
  passWindowSec: number;
  updateIntervalMs: number;
  maxBufferSec: number;
  liveTranscribe: boolean;
  sessionTag: string;
  liveEngine: string | null;
  liveVariant: string | null;
  streamingEngine: string | null;
  streamingVariant: string | null;
  computeDevice: string | null;
  vadModel: string | null;
  agreement: boolean;
}

/** Live events; times in seconds since the session loop started. */
export interface LiveSegment {
  text: string;
  start: number;
  end: number;
  speaker: number | null;
}

export interface LiveSessionEnded {
  wav_path: string | null;
  tag: string | null;
  /** Why the session audio is missing or ends early (a full disk), in words for the user. */
  audio_error?: string | null;
}

/** Fails with a `CommandError` (e.g. `already_active`). */
export const startLiveTranscription = (request: StartLiveRequest) => {
  const args: SentWhole<"start_live_transcription", StartLiveRequest> = request;
  return call("start_live_transcription", { ...args }) as Promise<null>;
};
/** Replies at once; the end follows as `live_session_ended`. */
export const stopLiveTranscription = () => call("stop_live_transcription") as Promise<null>;

/** The stop's answer when no session runs: one the core ended on its own (its audio input lost) is over already. */
export const isNotActive = (error: unknown): boolean =>
  typeof error === "object" && error !== null && (error as { code?: unknown }).code === "not_active";
