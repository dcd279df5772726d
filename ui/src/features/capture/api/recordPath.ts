// The Record screen's path after Stop: the kept audio is transcribed like a file, then saved and summarised.
import type { StopResult } from "../../../adapter";
import { DEFAULT_SUMMARY_PROMPT, messageOf, transcribeFile } from "../../../backend";
import { now } from "../../../runtime";
import type { CaptureMode } from "../../../stores/liveTranscript";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { aliasRunKey } from "../../../voices";
import { listenAll, live, on, prefs, session, frozenNow } from "./flowSupport";
import { detachSessionListeners } from "./sessionListeners";
import { saveCaptureSession, takeSession } from "./saving";
import { startSessionSummary } from "./sessionSummary";

export const NOTHING_TO_TRANSCRIBE =
  "The recording could not be saved, so there is nothing to transcribe. Check the input device and try again.";

/** How long the Record path waits for translations still on their way, and how often it looks. */
const TRANSLATION_WAIT_MS = 15_000;
const TRANSLATION_POLL_MS = 200;

/** Runs the file job on the kept audio and resolves when it is done; its lines arrive by the session listeners. */
async function transcribeKeptAudio(jobId: string, audioPath: string, mode: CaptureMode): Promise<void> {
  let settle!: { resolve: () => void; reject: (e: Error) => void };
  const finished = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
  const off = await listenAll([
    on("transcribe:done", (p) => p.jobId === jobId && settle.resolve()),
    on("transcribe:error", (p) => p.jobId === jobId && settle.reject(new Error(p.message))),
    on("transcribe:progress", (p) => {
      if (p.jobId !== jobId) return;
      session.setState(p.stage ? { progress: p.progress, stage: p.stage } : { progress: p.progress });
    }),
    on("transcribe:speakers", (p) => {
      if (p.jobId !== jobId) return;
      for (const { id, speaker } of p.speakers) live().setSpeaker(id, speaker);
      for (const [n, name] of Object.entries(p.names)) live().setSpeakerName(Number(n), name);
    }),
  ]);
  try {
    const p = prefs();
    const ui = useUiPreferences.getState();
    await transcribeFile({
      jobId,
      path: audioPath,
      modelId: p.model.id,
      language: p.language,
      translate: false,
      diarize: p.diarize,
      segModel: ui.segModel,
      embModel: ui.embModel,
      maxSpeakers: ui.maxSpeakers,
      source: mode === "mic" ? "record" : "live",
      skipSave: true,
    });
    await finished;
  } finally {
    off();
  }
}

async function translationsSettled(): Promise<void> {
  const started = now();
  while (session.getState().pendingTranslations > 0 && now() - started < TRANSLATION_WAIT_MS) {
    await new Promise((r) => setTimeout(r, TRANSLATION_POLL_MS));
  }
}

/** The Record screen's path: the kept audio is transcribed like a file, then saved and summarised. */
export async function recordPath(
  pending: Promise<StopResult | null>,
  elapsedAtStop: number,
  mode: CaptureMode,
): Promise<void> {
  const frozen = frozenNow();
  session.setState({ transcribing: true, progress: 0, stage: "" });
  try {
    const stopped = await pending;
    const audio = stopped?.wavPath ?? null;
    let runKey: string | null = null;
    if (audio) {
      live().reset();
      live().setMode(mode);
      live().setElapsed(elapsedAtStop);
      runKey = `rec-${now()}`;
      session.setState({ postJobId: runKey });
      await transcribeKeptAudio(runKey, audio, mode);
      await translationsSettled();
    }
    live().finalize(frozen);
    const taken = takeSession(elapsedAtStop);
    // A full disk is said as such, not as a fault of the input device.
    if (!audio && taken.lines.length === 0) throw new Error(stopped?.audioError ?? NOTHING_TO_TRANSCRIBE);
    const saved = await saveCaptureSession(mode, audio, taken);
    if (saved) {
      if (runKey) aliasRunKey(saved.record.id, runKey);
      session.setState({ fileBase: saved.base });
      if (taken.lines.length > 0) await startSessionSummary(DEFAULT_SUMMARY_PROMPT, true);
    }
  } catch (error) {
    live().finalize(frozen);
    session.setState({ banner: messageOf(error) });
  } finally {
    session.setState({ transcribing: false, postJobId: null });
    detachSessionListeners();
  }
}
