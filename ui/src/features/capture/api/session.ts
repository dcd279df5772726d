// The capture session as the main window keeps it: what runs, what the Record and Live screens show about it,
// and the pure rules those screens follow. It outlives the screens, so leaving one neither stops nor forgets it.
import { create } from "zustand";
import type { CaptureRequest } from "../../../adapter";
import type { ProgressStage, SummaryModelInfo, TranscriptRecord } from "../../../backend";
import type { AppPreferences } from "../../../stores/appPreferences";
import type { CaptureMode, TranscriptLine } from "../../../stores/liveTranscript";

export type CaptureKind = "record" | "live";
export type CaptureTab = "transcript" | "summary";

/** The session summary of the window: at most one, replaced by the next and dropped by a new capture. */
export interface SessionSummaryJob {
  jobId: string;
  recordId: string | null;
  text: string;
  done: boolean;
  error: string | null;
  auto: boolean;
  srcText: string;
  modelId: string;
}

export interface CaptureSessionFields {
  /** The running capture's job; null when idle. */
  jobId: string | null;
  /** A start was asked for and has not answered yet. */
  starting: boolean;
  /** The session came from the Record screen (capture only, transcribed after Stop). */
  batch: boolean;
  /** The Record screen's post-stop transcription runs. */
  transcribing: boolean;
  /** The post-stop transcription job, whose lines belong to the session. */
  postJobId: string | null;
  /** A stopped capture whose last lines are still on their way. */
  endingJobId: string | null;
  pendingTranslations: number;
  /** The path prefix of the session's text files; null until it was saved. */
  fileBase: string | null;
  summaryJob: SessionSummaryJob | null;
  /** Counts starts, so the work of an older session leaves a newer one alone. */
  generation: number;

  banner: string | null;
  alert: string | null;
  progress: number;
  stage: string;
  detecting: boolean;
  tab: CaptureTab;
  menuOpen: boolean;
  summaryText: string;
  summaryRunning: boolean;
  summaryError: string | null;
  summaryModels: SummaryModelInfo[];
  /** The latest capture level, 0 to 1. */
  level: number;
}

export const SCREEN_RESET = {
  banner: null,
  progress: 0,
  stage: "",
  detecting: false,
  tab: "transcript",
  menuOpen: false,
  summaryText: "",
  summaryRunning: false,
  summaryError: null,
  level: 0,
} satisfies Partial<CaptureSessionFields>;

const initial = (): CaptureSessionFields => ({
  jobId: null,
  starting: false,
  batch: false,
  transcribing: false,
  postJobId: null,
  endingJobId: null,
  pendingTranslations: 0,
  fileBase: null,
  summaryJob: null,
  generation: 0,
  alert: null,
  summaryModels: [],
  ...SCREEN_RESET,
});

export const useCaptureSession = create<CaptureSessionFields>()(() => initial());

export const modeOf = (kind: CaptureKind): CaptureMode => (kind === "record" ? "mic" : "system");

/** What `startCapture` is given for a screen. */
export function captureRequest(kind: CaptureKind, app: AppPreferences): CaptureRequest {
  return {
    mode: modeOf(kind),
    language: app.language,
    asrModel: app.model.id,
    translate: app.translate,
    provider: app.provider,
    targetLang: app.target,
    diarize: app.diarize,
    batch: kind === "record",
    fastChunks: !app.timestamps,
  };
}

export const STILL_RUNNING = "A live session is still running. Please stop it (or restart Orlavinth) and try again.";

/** The alert text of a start that failed. */
export function startFailureText(error: unknown): string {
  const e = error as { code?: unknown; message?: unknown } | null;
  let message = e && typeof e === "object" && typeof e.message === "string" ? e.message : String(error);
  if ((e && typeof e === "object" && e.code === "already_active") || /already running/i.test(message)) {
    message = STILL_RUNNING;
  }
  return `Failed to start live transcription:\n${message}`;
}

/**
 * A stopped session is still at work that a new one would cut short: a Live capture that has not ended and handed
 * over its last lines and audio yet, or a recording being transcribed. The screen shows it as transcribing.
 */
export const afterStop = (s: Pick<CaptureSessionFields, "transcribing" | "endingJobId">): boolean =>
  s.transcribing || s.endingJobId !== null;

export type ScreenState = "idle" | "recording" | "detecting" | "finished" | "transcribing";

export function screenState(s: {
  recording: boolean;
  detecting: boolean;
  finished: boolean;
  transcribing: boolean;
}): ScreenState {
  if (s.recording) return "recording";
  if (s.detecting) return "detecting";
  if (s.finished) return "finished";
  if (s.transcribing) return "transcribing";
  return "idle";
}

const percent = (progress: number) => `${Math.round(progress * 100)}%`;

/** The status line above the meter. */
export function statusText(kind: CaptureKind, state: ScreenState, stage: string, progress: number): string {
  switch (state) {
    case "recording":
      return kind === "record" ? "Recording" : "Capturing system audio";
    case "detecting":
      return "Detecting speakers…";
    case "finished":
      return "Finished";
    case "transcribing":
      // A Live capture's last chunk is recognised in the core, which reports no progress for it.
      if (kind === "live") return "Transcribing…";
      switch (stage as ProgressStage | "") {
        case "downloading-model":
          return `Downloading model… ${percent(progress)}`;
        case "preparing-speakers":
          return "Preparing speaker models…";
        case "diarizing":
          return "Detecting speakers…";
        default:
          return `Transcribing… ${percent(progress)}`;
      }
    default:
      return kind === "record" ? "Ready to record" : "Ready to capture";
  }
}

/** The two lines of an empty transcript area. */
export function emptyTexts(
  kind: CaptureKind,
  state: ScreenState,
  translationShown: boolean,
  diarize: boolean,
): [string, string] {
  if (kind === "live") {
    const extra = `${translationShown ? ", translated side-by-side" : ""}${diarize ? ", and labeled by speaker" : ""}`;
    return ["Start capture to transcribe system audio live", `Lines appear in real time with timestamps${extra}.`];
  }
  if (state === "recording") return ["Recording…", "The transcript is generated when you stop the recording."];
  if (state === "transcribing")
    return ["Transcribing the recording…", "Lines appear here as the recording is transcribed."];
  return ["Press record to capture audio", "The audio is saved and transcribed when you stop."];
}

/** A line's time text ("mm:ss", or "h:mm:ss" from one hour up) back in seconds. */
export function lineSeconds(t: string): number {
  return t
    .split(":")
    .map(Number)
    .reduce((seconds, part) => seconds * 60 + (Number.isFinite(part) ? part : 0), 0);
}

/** An extraction answer that says only that there is nothing. */
export const saysNone = (answer: string): boolean => /^\(?\s*none\s*\)?\.?$/i.test(answer.trim());

/** The preferred summary model when downloaded, else the first downloaded one, else none. */
export function chooseSummaryModel(models: readonly SummaryModelInfo[], preferred: string): string | null {
  const ready = models.filter((m) => m.downloaded);
  return (ready.find((m) => m.id === preferred) ?? ready[0])?.id ?? null;
}

export interface TakenSession {
  lines: TranscriptLine[];
  elapsed: number;
  speakerNames: Record<number, string>;
}

export interface RecordContext {
  id: string;
  createdAt: string;
  title: string;
  mode: CaptureMode;
  mediaPath: string | null;
  language: string;
  asrModel: string;
  translate: boolean;
  target: string;
}

/** "Recording" or "Live capture", an em dash, and the local date and time. */
export function sessionTitle(mode: CaptureMode, at: number, locale: string | undefined): string {
  const when = new Date(at).toLocaleString(locale, {
    month: "short",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
  return `${mode === "mic" ? "Recording" : "Live capture"} — ${when}`;
}

/** The history record of a stopped session. */
export function sessionRecord(session: TakenSession, c: RecordContext): TranscriptRecord {
  const speakers = session.lines.map((l) => l.sp).filter((n): n is number => typeof n === "number");
  const names = Object.keys(session.speakerNames).length > 0 ? { ...session.speakerNames } : undefined;
  return {
    id: c.id,
    source: c.mode === "mic" ? "record" : "live",
    title: c.title,
    createdAt: c.createdAt,
    durationSecs: session.elapsed,
    language: c.language,
    asrModel: c.asrModel,
    translated: session.lines.some((l) => (l.x ?? "").trim() !== ""),
    targetLanguage: c.translate ? c.target : null,
    summarized: false,
    summary: null,
    mediaPath: c.mediaPath,
    diarized: speakers.length > 0,
    speakerCount: speakers.length > 0 ? Math.max(...speakers) : null,
    ...(names ? { speakerNames: names } : {}),
    favorite: false,
    segments: session.lines.map((l, i) => {
      const at = lineSeconds(l.t);
      return {
        id: l.id || `seg-${i}`,
        start: at,
        end: at,
        text: l.o,
        translation: l.x ?? null,
        speaker: l.sp ?? null,
      };
    }),
  };
}
