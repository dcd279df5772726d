// The watch folder: every audio or video file that arrives in the chosen folder is transcribed once it has
// stopped growing, saved in the history, and its text written beside it. It runs in the main window's page.
import {
  emitEvent,
  fileDetails,
  getTranscript,
  isDesktopShell,
  listFolder,
  messageOf,
  onEvent,
  transcribeFile,
  writeText,
  type FileJobOptions,
} from "../../backend";
import { whisperCode } from "../../i18n/languages";
import { log, now, randomBase36 } from "../../runtime";
import { useAppPreferences } from "../../stores/appPreferences";
import { useLiveTranscript } from "../../stores/liveTranscript";
import { useUiPreferences } from "../../stores/uiPreferences";

export const SCAN_INTERVAL_MS = 20_000;
/** Local-storage key of another pause between scans in milliseconds; only tests write it. */
export const SCAN_INTERVAL_KEY = "orlavinth.watchfolder.scanIntervalMs";
export const FAILURES_BEFORE_GIVING_UP = 2;
export const TRANSCRIPTION_TIMEOUT_MS = 1_800_000;
export const PROCESSED_KEY = "orlavinth.watchfolder.processed.v1";

const MEDIA_EXTENSIONS = new Set(["mp3", "wav", "m4a", "mp4", "mkv", "webm", "flac", "ogg", "aac", "mov", "opus"]);

/** Whether the name ends in a media extension, in any case; a name without a dot never does. */
export function isMedia(name: string): boolean {
  const dot = name.lastIndexOf(".");
  return dot >= 0 && MEDIA_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

/** The text file beside the media file: its path without the last extension, "_", the language code, ".txt". */
export function textFileOf(mediaPath: string, code: string): string {
  return `${mediaPath.replace(/\.[^./\\]*$/, "")}_${code}.txt`;
}

/** The language code of the text file: the recognition code of the chosen language, "en" for automatic. */
function languageCode(language: string): string {
  const code = whisperCode(language);
  return code === "" || code === "auto" ? "en" : code;
}

interface FileSeen {
  path: string;
  name: string;
  size: number;
  modifiedMs: number;
}

const versionOf = (f: FileSeen) => `${f.size}:${f.modifiedMs}`;

function readProcessed(): Record<string, string> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(PROCESSED_KEY) ?? "{}");
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, string>)
      : {};
  } catch {
    return {};
  }
}

function markProcessed(file: FileSeen): void {
  try {
    const processed = readProcessed();
    processed[file.path] = versionOf(file);
    localStorage.setItem(PROCESSED_KEY, JSON.stringify(processed));
  } catch {
    // Without storage the file is taken again after a restart.
  }
}

/** Starts a file job and answers its id; the job reports through `transcribe:done` and `transcribe:error`. */
export type StartJob = (options: FileJobOptions) => Promise<string>;

let startJob: StartJob = transcribeFile;

/** Replaces how jobs are started (tests); returns a function that puts the previous one back. */
export function setJobStarter(start: StartJob): () => void {
  const previous = startJob;
  startJob = start;
  return () => {
    startJob = previous;
  };
}

/** The pause between scans: a positive whole number stored under SCAN_INTERVAL_KEY, else 20 s. */
function scanIntervalMs(): number {
  try {
    const stored = Number(localStorage.getItem(SCAN_INTERVAL_KEY) ?? "");
    if (Number.isSafeInteger(stored) && stored > 0) return stored;
  } catch {
    // no storage: the usual pause
  }
  return SCAN_INTERVAL_MS;
}

// The sizes seen by the previous scan, the failures of this page's run, the timer and the scan under way.
let previousSizes = new Map<string, number>();
const failures = new Map<string, number>();
let timer: ReturnType<typeof setInterval> | null = null;
let scanning = false;

export function startWatching(): void {
  if (timer !== null) return;
  previousSizes = new Map();
  timer = setInterval(() => void scan(), scanIntervalMs());
  void scan();
}

export function stopWatching(): void {
  if (timer !== null) clearInterval(timer);
  timer = null;
  previousSizes = new Map();
}

const recording = () => useLiveTranscript.getState().recording;

/** One look at the folder: the files whose size held since the previous look, and not yet handled, are taken. */
export async function scan(): Promise<void> {
  const folder = useUiPreferences.getState().watchFolder.trim();
  if (folder === "" || !isDesktopShell() || scanning || recording()) return;
  scanning = true;
  try {
    const base = folder.replace(/[/\\]+$/, "");
    const seen: FileSeen[] = [];
    for (const entry of await listFolder(folder)) {
      if (!entry.isFile || !isMedia(entry.name)) continue;
      const path = `${base}/${entry.name}`;
      try {
        seen.push({ path, name: entry.name, ...(await fileDetails(path)) });
      } catch {
        // Gone or unreadable since the listing: looked at again next time.
      }
    }
    const processed = readProcessed();
    const ready = seen.filter((f) => previousSizes.get(f.path) === f.size && processed[f.path] !== versionOf(f));
    previousSizes = new Map(seen.map((f) => [f.path, f.size]));
    for (const file of ready) {
      if (recording()) break;
      await handle(file);
    }
  } catch (error) {
    log.warn("Watch folder scan failed:", error);
  } finally {
    scanning = false;
  }
}

async function handle(file: FileSeen): Promise<void> {
  try {
    await transcribe(file.path, file.name);
    failures.delete(file.path);
    markProcessed(file);
    log.info(`Watch folder: transcribed ${file.name}`);
  } catch (error) {
    log.warn(`Watch folder: ${file.name} failed:`, error);
    const count = (failures.get(file.path) ?? 0) + 1;
    if (count >= FAILURES_BEFORE_GIVING_UP) {
      failures.delete(file.path);
      markProcessed(file);
    } else {
      failures.set(file.path, count);
    }
    await emitEvent("system:warning", {
      message: `Watch folder: could not transcribe ${file.name}: ${messageOf(error)}`,
    }).catch(() => {});
  }
}

function jobOptions(jobId: string, path: string, name: string): FileJobOptions {
  const app = useAppPreferences.getState();
  const ui = useUiPreferences.getState();
  const beam = Number.parseInt(ui.beam, 10);
  const vadModel = ui.vadModelPath.trim();
  return {
    jobId,
    path,
    modelId: app.model.id,
    language: app.language,
    translate: false,
    beamSize: Number.isNaN(beam) ? 5 : beam,
    device: ui.computeDevice,
    diarize: false,
    initPrompt: ui.customVocab,
    wordTimestamps: ui.wordTimestamps,
    ...(ui.vadEnabled && vadModel !== "" ? { vadModel } : {}),
    source: "file",
    title: name.replace(/\.[^.]*$/, ""),
  };
}

/** Runs one file job to its end and writes the saved lines beside the file; fails with the job's message. */
async function transcribe(path: string, name: string): Promise<void> {
  const jobId = `watch-${now()}-${randomBase36(6)}`;
  let finish!: (transcriptId: string | undefined) => void;
  let fail!: (error: Error) => void;
  const ended = new Promise<string | undefined>((resolve, reject) => {
    finish = resolve;
    fail = reject;
  });
  ended.catch(() => {}); // an end before the job's start has answered is taken below
  // Listening before the job starts, so an early end is not missed.
  const offs = await Promise.all([
    onEvent("transcribe:done", (p) => {
      if (p.jobId === jobId) finish(p.transcriptId);
    }),
    onEvent("transcribe:error", (p) => {
      if (p.jobId === jobId) fail(new Error(p.message));
    }),
  ]);
  // A time-out gives up on the attempt only; the job may still finish and save its record.
  const timeout = setTimeout(() => fail(new Error("transcription timed out")), TRANSCRIPTION_TIMEOUT_MS);
  try {
    await startJob(jobOptions(jobId, path, name));
    const transcriptId = await ended;
    if (transcriptId) await writeLines(path, transcriptId);
  } finally {
    clearTimeout(timeout);
    for (const off of offs) off();
  }
}

async function writeLines(path: string, transcriptId: string): Promise<void> {
  const record = await getTranscript(transcriptId);
  const lines = record.segments.map((s) => String(s.text ?? "").trim()).filter((t) => t !== "");
  if (lines.length === 0) return;
  await writeText(textFileOf(path, languageCode(useAppPreferences.getState().language)), `${lines.join("\n")}\n`);
}
