// The IPC adapter: the one object through which screens and flows run a capture and hear front-end events.
import type { EventName, Events } from "../backend";

export interface CaptureRequest {
  /** "system" captures an output device by loopback; anything else ("mic") a microphone. */
  mode: string;
  /** Display name of the spoken language; "Auto Detect" or empty means automatic. */
  language: string;
  asrModel: string;
  /** Accepted and unused: live translation and speakers are the screens' work. */
  translate?: boolean;
  diarize?: boolean;
  provider?: string;
  targetLang?: string;
  /** Record and keep the audio only. */
  batch?: boolean;
  /** Short windows (1.5 s) and fast updates (1.2 s). */
  fastChunks?: boolean;
  /** A device name that overrides the stored choice. */
  deviceId?: string;
  /** Never take an output device in microphone mode. */
  micOnly?: boolean;
}

export interface StopOptions {
  keepAudio?: true | "dictation";
}

export interface StopResult {
  wavPath: string | null;
  /** Why the audio is missing or ends early, when the core said. */
  audioError?: string | null;
}

export interface IpcAdapter {
  /** Subscribes at once; unsubscribing before the subscription completed cancels it when it does. */
  listen<K extends EventName>(name: K, handler: (payload: Events[K]) => void): () => void;
  startCapture(request: CaptureRequest): Promise<{ jobId: string }>;
  stopCapture(jobId: string, options?: StopOptions): Promise<StopResult | void>;
  /** Whether a capture is current (closing to the background must not release its model). */
  isCapturing(): boolean;
  /**
   * Resolves once the last capture has ended and every final line it relayed has reached this page, however long
   * the core takes (it bounds its own end); at once when none was started. Listeners of `transcript:final` that
   * stay until then hear the last words, which the core recognises after `stopCapture` returned.
   */
  whenEnded?(): Promise<void>;
}
