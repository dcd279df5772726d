// What the Record and Live screens do with a session: start and stop it, take its lines, and after Stop
// transcribe or label it, save it to History with its text files and summarise it with its action items and
// decisions. Everything works on the window's stores, so it goes on when the screen is left.
import { ipcAdapter, type StopResult } from "../../../adapter";
import {
  DEFAULT_SUMMARY_PROMPT,
  diarizeSavedLines,
  emitEvent,
  exportLiveSessionFiles,
  isDesktopShell,
  keepUnsavedTranscript,
  messageOf,
  onEvent,
  runSummaryToCompletion,
  saveTranscript,
  summarize,
  transcribeFile,
  translateText,
  updateRecord,
  writeSessionSummaryFile,
  type EventName,
  type Events,
  type TranscriptRecord,
} from "../../../backend";
import { googleCode } from "../../../i18n/languages";
import { isoNow, locale, log, now, randomBase36 } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import {
  createLiveTranscript,
  useLiveTranscript,
  type CaptureMode,
  type FrozenSettings,
  type LiveTranscriptStore,
} from "../../../stores/liveTranscript";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { aliasRunKey, rememberVoice } from "../../../voices";
import {
  afterStop,
  captureRequest,
  chooseSummaryModel,
  lineSeconds,
  modeOf,
  saysNone,
  SCREEN_RESET,
  sessionRecord,
  sessionTitle,
  startFailureText,
  useCaptureSession,
  type CaptureKind,
  type SessionSummaryJob,
  type TakenSession,
} from "./session";

type Off = () => void;

export const NOTHING_TO_TRANSCRIBE =
  "The recording could not be saved, so there is nothing to transcribe. Check the input device and try again.";
export const NO_SUMMARY_MODEL = "Download a summary model in Settings → AI to enable summaries.";
export const EXTRACTION_PASSES = [
  {
    title: "Action Items",
    prompt:
      "From this transcript, extract every concrete action item (tasks someone must do). Output ONLY a markdown " +
      'checklist, one "- [ ] task" per line, naming the owner when mentioned. If there are no action items, ' +
      "output exactly: NONE",
  },
  {
    title: "Decisions",
    prompt:
      "From this transcript, extract every decision that was made (conclusions, agreements, choices). Output " +
      'ONLY a markdown list, one "- decision" per line. If no decisions were made, output exactly: NONE',
  },
] as const;

/** How long the Record path waits for translations still on their way, and how often it looks. */
const TRANSLATION_WAIT_MS = 15_000;
const TRANSLATION_POLL_MS = 200;

const session = useCaptureSession;
const live = () => useLiveTranscript.getState();
const prefs = () => useAppPreferences.getState();
const emitQuietly = (p: Promise<void>) => void p.catch(() => {});

const on = <K extends EventName>(name: K, handler: (payload: Events[K]) => void): Promise<Off> =>
  onEvent(name, handler);

/** Resolves once every subscription is in place, to one function that ends them all. */
async function listenAll(subscriptions: Promise<Off>[]): Promise<Off> {
  const offs = await Promise.all(subscriptions);
  return () => offs.forEach((off) => off());
}

// ---------------------------------------------------------------------------------------------------------------
// Session listeners: the session's lines, partial text, time, level and warnings reach the stores through them.

let sessionOff: Off | null = null;

/**
 * A stopped Live capture whose last lines are still on their way, with its own copy of its lines: the save takes
 * that copy, so nothing that happens to the screen's store meanwhile can cost the session a word.
 */
let ending: { jobId: string; lines: LiveTranscriptStore } | null = null;

/** Whether a segment under this job id belongs to the session. */
function ownsJob(jobId: string): boolean {
  const s = session.getState();
  if (jobId === s.jobId || jobId === s.postJobId || jobId === s.endingJobId) return true;
  // A session's first lines may overtake the answer of its start.
  return s.starting && s.jobId === null && jobId.startsWith("live-");
}

function translateLine(id: string, text: string): void {
  const p = prefs();
  session.setState((s) => ({ pendingTranslations: s.pendingTranslations + 1 }));
  translateText(text, googleCode(p.language), googleCode(p.target), p.provider)
    .then((translation) => {
      live().setTranslation(id, translation);
      ending?.lines.getState().setTranslation(id, translation);
      emitQuietly(emitEvent("transcript:translation", { id, translation }));
    })
    .catch(() => {})
    .finally(() => session.setState((s) => ({ pendingTranslations: Math.max(0, s.pendingTranslations - 1) })));
}

/** Registers the session's listeners through the adapter, once; they stay until the session's work is done. */
export function attachSessionListeners(): void {
  if (sessionOff) return;
  const adapter = ipcAdapter();
  const offs = [
    adapter.listen("transcript:final", ({ jobId, segment }) => {
      if (ending?.jobId === jobId) ending.lines.getState().appendFinal(segment, jobId);
      if (!ownsJob(jobId)) return;
      const before = live().lines.length;
      live().appendFinal(segment, jobId);
      const added = live().lines.length > before;
      if (added && isDesktopShell() && prefs().translate && segment.text.trim())
        translateLine(segment.id, segment.text);
    }),
    adapter.listen("transcript:partial", (p) => {
      const { jobId } = session.getState();
      if (jobId !== null && p.jobId === jobId) live().setPartial(p.text);
    }),
    adapter.listen("capture:state", (p) => {
      const { jobId, batch } = session.getState();
      if (p.state === "recording" && (jobId === null || p.jobId === jobId)) live().setElapsed(p.elapsedSecs);
      // The core ended the running capture on its own (its audio input was lost, as its warning has said): it is
      // finished and saved as a stopped one is. After a Stop the capture is no longer running here.
      if (p.state === "stopped" && jobId !== null && p.jobId === jobId) {
        live().setElapsed(p.elapsedSecs);
        void stopSession(batch ? "record" : "live");
      }
    }),
    adapter.listen("capture:level", (p) => session.setState({ level: p.rms ?? 0 })),
    adapter.listen("transcribe:error", (p) => session.setState({ banner: p.message })),
  ];
  sessionOff = () => offs.forEach((off) => off());
}

export function detachSessionListeners(): void {
  const off = sessionOff;
  sessionOff = null;
  off?.();
}

// ---------------------------------------------------------------------------------------------------------------
// Start and Stop.

/**
 * The record button: Stop while a capture runs, else Start. Decided by the session as it is at the press, not as
 * the screen last drew it, so quick presses neither stop a capture twice nor start over one that is stopping.
 */
export function pressRecord(kind: CaptureKind): void {
  if (session.getState().jobId !== null) void stopSession(kind);
  else void startSession(kind);
}

/**
 * Starts a capture for the Record or the Live screen. While a start is on its way, or a stopped session has not
 * ended yet, a Start that still gets here (a press racing the screen) is refused without a word rather than queued:
 * the stopped session's lines stay where they are, and no capture runs that the screen does not show as running,
 * so nothing said after such a press is lost unseen.
 */
export async function startSession(kind: CaptureKind): Promise<void> {
  const s = session.getState();
  if (s.jobId !== null || s.starting || afterStop(s)) return;
  const mode = modeOf(kind);
  live().reset();
  live().setMode(mode);
  session.setState({
    ...SCREEN_RESET,
    fileBase: null,
    summaryJob: null,
    postJobId: null,
    endingJobId: null,
    starting: true,
    batch: kind === "record",
    generation: s.generation + 1,
  });
  live().setRecording(true);
  try {
    attachSessionListeners();
    const { jobId } = await ipcAdapter().startCapture(captureRequest(kind, prefs()));
    session.setState({ jobId, starting: false });
  } catch (error) {
    session.setState({ starting: false });
    live().setRecording(false);
    detachSessionListeners();
    const text = startFailureText(error);
    setTimeout(() => session.setState({ alert: text }), 100);
  }
}

const frozenNow = (): FrozenSettings => {
  const p = prefs();
  return { translate: p.translate, target: p.target, language: p.language };
};

/** Stops the running capture and hands it to its post-stop path; resolves when that path has ended. */
export async function stopSession(kind: CaptureKind): Promise<void> {
  const s = session.getState();
  const jobId = s.jobId;
  if (jobId === null) return;
  const adapter = ipcAdapter();
  const pending: Promise<StopResult | null> = adapter.stopCapture(jobId, { keepAudio: true }).then(
    (r) => r ?? null,
    () => null,
  );
  // Asked now, so it is this capture's last lines that are waited for, not those of one started later.
  const lastLines = adapter.whenEnded?.() ?? Promise.resolve();
  const elapsed = live().elapsed;
  const mode: CaptureMode = live().mode ?? modeOf(kind);
  session.setState({ jobId: null, tab: "transcript", endingJobId: s.batch ? null : jobId });
  live().setRecording(false);
  if (!isDesktopShell()) {
    detachSessionListeners();
    live().finalize(frozenNow());
    return;
  }
  if (s.batch) {
    await recordPath(pending, elapsed, mode);
    return;
  }
  const own = createLiveTranscript();
  const { lines, speakerNames } = live();
  own.setState({ lines, speakerNames, elapsed, mode });
  ending = { jobId, lines: own };
  await livePath({ result: pending, lastLines, own }, elapsed, mode, s.generation);
}

// ---------------------------------------------------------------------------------------------------------------
// After Stop.

/**
 * Saves a stopped session to History and writes its text files beside its audio; nothing without lines. When
 * History cannot take it, the files still keep its text and the user is told: in the banner while the screen
 * still holds the session (`shown`), else as a warning. Resolves with the record and the files' base path.
 */
export async function saveCaptureSession(
  mode: CaptureMode,
  audioPath: string | null,
  taken: TakenSession,
  shown = true,
): Promise<{ record: TranscriptRecord; base: string | null } | null> {
  if (taken.lines.length === 0) return null;
  const at = now();
  const p = prefs();
  const record = sessionRecord(taken, {
    id: `live-${at}`,
    createdAt: isoNow(),
    title: sessionTitle(mode, at, locale()),
    mode,
    mediaPath: audioPath,
    language: p.language,
    asrModel: p.model.id,
    translate: p.translate,
    target: p.target,
  });
  if (shown) live().setSavedTranscriptId(record.id);
  try {
    await saveTranscript(record);
  } catch (failure) {
    log.warn("could not save live session:", failure);
    const kept = await keepUnsavedTranscript(record, failure);
    if (shown) session.setState({ banner: kept.message });
    else emitQuietly(emitEvent("system:warning", { message: kept.message }));
    return { record, base: kept.base };
  }
  return { record, base: await exportLiveSessionFiles(record, audioPath) };
}

const takeSession = (elapsedAtStop: number): TakenSession => {
  const l = live();
  return { lines: l.lines, elapsed: elapsedAtStop || l.elapsed, speakerNames: { ...l.speakerNames } };
};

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

/** A Live capture as Stop leaves it: its kept audio to come, the arrival of its last lines, its own lines. */
export interface StoppedCapture {
  result: Promise<StopResult | null>;
  lastLines: Promise<void>;
  own: LiveTranscriptStore;
}

/**
 * The Live screen's path. The lines are taken from the session's own copy once the capture has ended and handed
 * over its audio and its last lines, so words spoken just before Stop are kept; then speakers may be labelled, and
 * the session saved.
 */
export async function livePath(
  stopped: StoppedCapture,
  elapsedAtStop: number,
  mode: CaptureMode,
  generation: number,
): Promise<void> {
  const diarize = prefs().diarize;
  const result = await stopped.result;
  const audio = result?.wavPath ?? null;
  await stopped.lastLines;
  if (ending?.lines === stopped.own) ending = null;
  const mine = () => session.getState().generation === generation;
  if (mine()) {
    // Later warnings of the session may have taken the banner since the disk filled.
    if (result?.audioError) session.setState({ banner: result.audioError });
    session.setState({ endingJobId: null });
    detachSessionListeners();
    live().finalize(frozenNow());
  }
  const own = stopped.own.getState();
  const taken: TakenSession = {
    lines: own.lines,
    elapsed: elapsedAtStop || own.elapsed,
    speakerNames: { ...own.speakerNames },
  };
  try {
    if (audio && diarize && taken.lines.length > 0) await labelSpeakers(audio, taken, mine);
    const saved = await saveCaptureSession(mode, audio, taken, mine());
    if (!saved) return;
    if (audio) aliasRunKey(saved.record.id, audio);
    if (!mine()) return;
    session.setState({ fileBase: saved.base });
    await startSessionSummary(DEFAULT_SUMMARY_PROMPT, true);
  } catch (error) {
    log.warn("could not save live session:", error);
  }
}

async function labelSpeakers(audio: string, taken: TakenSession, mine: () => boolean): Promise<void> {
  session.setState({ detecting: true });
  try {
    const ui = useUiPreferences.getState();
    const { labels, names } = await diarizeSavedLines(
      audio,
      taken.lines.map((l) => ({ id: l.id, start: lineSeconds(l.t) })),
      { segModel: ui.segModel, embModel: ui.embModel, maxSpeakers: ui.maxSpeakers, device: ui.computeDevice },
    );
    const byId = new Map(labels.map((l) => [l.id, l.speaker]));
    taken.lines = taken.lines.map((l) => (byId.has(l.id) ? { ...l, sp: byId.get(l.id) } : l));
    if (mine()) {
      for (const l of labels) live().setSpeaker(l.id, l.speaker);
      for (const [n, name] of Object.entries(names)) live().setSpeakerName(Number(n), name);
    }
    taken.speakerNames = { ...taken.speakerNames, ...names };
  } catch (error) {
    emitQuietly(emitEvent("system:warning", { message: `Speaker detection didn't run: ${messageOf(error)}` }));
  } finally {
    session.setState({ detecting: false });
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The session summary.

let summaryListening: Promise<Off> | null = null;

/** The window's summary listeners, registered once; they work whether the screen is shown or not. */
export function ensureSummaryListeners(): Promise<void> {
  summaryListening ??= listenAll([
    on("summary:token", (p) => {
      const job = session.getState().summaryJob;
      if (!job || job.jobId !== p.jobId || job.done) return;
      const text = job.text + p.text;
      session.setState({ summaryJob: { ...job, text }, summaryText: text });
    }),
    on("summary:done", (p) => {
      const job = session.getState().summaryJob;
      if (!job || job.jobId !== p.jobId) return;
      const text = (p.text ?? job.text).trim();
      const finished: SessionSummaryJob = { ...job, text, done: true };
      session.setState({ summaryJob: finished, summaryText: text, summaryRunning: false });
      void persistSessionSummary(text, job.recordId);
      if (job.auto && job.srcText && job.modelId) void extractActionItems(finished);
    }),
    on("summary:error", (p) => {
      const job = session.getState().summaryJob;
      if (!job || job.jobId !== p.jobId) return;
      session.setState({
        summaryJob: { ...job, done: true, error: p.message },
        summaryRunning: false,
        summaryError: p.message,
      });
    }),
  ]);
  return summaryListening.then(() => {});
}

/** Ends every listener of this module (tests start each window afresh). */
export function resetCaptureListeners(): void {
  detachSessionListeners();
  ending = null;
  const off = summaryListening;
  summaryListening = null;
  void off?.then((f) => f());
}

const summaryJobId = () => `sum-ui-${now()}-${randomBase36(6)}`;

/** Starts the session summary with a prompt; an automatic one leaves the tab alone and needs a model silently. */
export async function startSessionSummary(prompt: string, auto: boolean): Promise<void> {
  if (!isDesktopShell() || live().lines.length === 0) return;
  const modelId = chooseSummaryModel(session.getState().summaryModels, prefs().summaryModel);
  if (!modelId) {
    if (!auto) session.setState({ menuOpen: false, tab: "summary" });
    return;
  }
  session.setState({
    menuOpen: false,
    ...(auto ? {} : { tab: "summary" as const }),
    summaryText: "",
    summaryError: null,
    summaryRunning: true,
  });
  const job: SessionSummaryJob = {
    jobId: summaryJobId(),
    recordId: live().savedTranscriptId,
    text: "",
    done: false,
    error: null,
    auto,
    srcText: live()
      .lines.map((l) => l.o)
      .join(" "),
    modelId,
  };
  session.setState({ summaryJob: job });
  // The job's events may overtake the command's answer: listen first.
  await ensureSummaryListeners();
  try {
    await summarize({ jobId: job.jobId, text: job.srcText, prompt, modelId });
  } catch (error) {
    const current = session.getState().summaryJob;
    if (current?.jobId !== job.jobId) return;
    const message = messageOf(error);
    session.setState({
      summaryJob: { ...current, done: true, error: message },
      summaryRunning: false,
      summaryError: message,
    });
  }
}

// Saves run one after another, so the summary file ends with the newest text.
let persisting: Promise<void> = Promise.resolve();

/** Stores a summary text in the saved record and the session's summary file. */
export function persistSessionSummary(text: string, recordId?: string | null): Promise<void> {
  const id = recordId ?? live().savedTranscriptId;
  const trimmed = text.trim();
  if (!id || !trimmed) return persisting;
  const base = session.getState().fileBase;
  persisting = persisting.then(async () => {
    try {
      await updateRecord(id, (stored) => ({ ...stored, summary: trimmed, summarized: true }));
    } catch (error) {
      log.warn("could not persist session summary:", error);
    }
    if (base) await writeSessionSummaryFile(base, trimmed);
  });
  return persisting;
}

/** The two passes after an automatic summary: the session's action items, then its decisions. */
export async function extractActionItems(job: SessionSummaryJob): Promise<void> {
  for (const pass of EXTRACTION_PASSES) {
    try {
      const answer = (await runSummaryToCompletion(job.srcText, pass.prompt, job.modelId)).trim();
      if (!answer || saysNone(answer)) continue;
      const current = session.getState().summaryJob;
      if (current?.jobId !== job.jobId) return;
      const text = `${current.text}\n\n## ${pass.title}\n${answer}`.trim();
      session.setState({ summaryJob: { ...current, text }, summaryText: text });
      await persistSessionSummary(text, job.recordId);
    } catch (error) {
      log.warn(`auto ${pass.title} extraction failed:`, error);
    }
  }
}

/** Renames a speaker of the finished session, in the saved record and the remembered voices too. */
export async function renameSessionSpeaker(speaker: number, name: string): Promise<void> {
  const trimmed = name.trim();
  live().setSpeakerName(speaker, trimmed);
  const id = live().savedTranscriptId;
  if (!id) return;
  try {
    await updateRecord(id, (stored) => {
      const names = { ...(stored.speakerNames ?? {}) };
      if (trimmed === "") delete names[speaker];
      else names[speaker] = trimmed;
      return { ...stored, speakerNames: names };
    });
  } catch (error) {
    log.warn("could not persist speaker name:", error);
  }
  await rememberVoice(id, speaker, trimmed);
}

/** Whether the screen, when entered, shows a session still at work rather than a fresh one. */
export function sessionBusy(): boolean {
  const s = session.getState();
  return (
    live().recording ||
    s.jobId !== null ||
    s.starting ||
    s.transcribing ||
    s.endingJobId !== null ||
    (s.summaryJob !== null && !s.summaryJob.done)
  );
}
