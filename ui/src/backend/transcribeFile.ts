// The file transcription job: makes sure the model is installed, runs the model's engine on the file, labels
// speakers when asked, saves the transcript, and reports only through front-end events under its job id.
import { findSpeechModel } from "../catalogs/speechModels";
import { AUTO_DETECT, whisperCode } from "../i18n/languages";
import { isoNow, log, now, random } from "../runtime";
import { useAppPreferences } from "../stores/appPreferences";
import { baseName, withoutExtension } from "../exports";
import { cancelTranscription, mediaDuration } from "./app";
import { isDesktopShell, messageOf } from "./core";
import * as engines from "./engines";
import { emitEvent, type FinalSegment, onEvent } from "./events";
import { gpuIndex } from "./gpu";
import { saveTranscript, type TranscriptRecord } from "./history";
import { downloadModel, listModels, whisperFile } from "./models";
import { getModelsFolder } from "./paths";
import { keepUnsavedTranscript } from "./sessionFiles";
import { loadModel, transcribe } from "./sidecar";
import { runSpeakerStep } from "./speakerStep";
// Speaker detection installs the job's speaker step when it loads.
import "../speakers";

export interface FileJobOptions {
  /** Default "job-" and the time in milliseconds. */
  jobId?: string;
  path: string;
  modelId: string;
  /** Display name; empty or "Auto Detect" means automatic. */
  language?: string;
  /** Whisper only: translate into English. */
  translate?: boolean;
  /** Whisper beam size; 0 or absent means 5. */
  beamSize?: number;
  /** "Auto", "CPU" or a GPU name. */
  device?: string;
  /** Label speakers after a Whisper transcription. */
  diarize?: boolean;
  maxSpeakers?: string;
  segModel?: string;
  embModel?: string;
  initPrompt?: string;
  wordTimestamps?: boolean;
  vadModel?: string;
  /** Default "file". */
  source?: string;
  /** Blank means the file's name. */
  title?: string;
  /** The caller saves its own record. */
  skipSave?: boolean;
}

type Recognise = (path: string, modelId: string, device: string | undefined, jobId: string) => Promise<string>;
const variant = (modelId: string, byModel: Record<string, string>, otherwise: string) => byModel[modelId] ?? otherwise;

/** The in-process families and the command each runs on a file. */
const IN_PROCESS: Readonly<Record<string, Recognise>> = {
  qwen3: (path, _id, device) => engines.transcribeWithQwen3(path, { model_variant: "0.6b-int8", device }),
  parakeet: (path, id, device, jobId) =>
    engines.transcribeWithParakeet(path, variant(id, { "parakeet-tdt-v3": "tdt-v3" }, "tdt-v2"), device, jobId),
  sensevoice: (path, id, device, jobId) =>
    engines.transcribeWithSensevoice(
      path,
      variant(id, { "sensevoice-funasr-nano-int8": "funasr-nano-int8" }, "small"),
      device,
      jobId,
    ),
  moonshine: (path, id, device, jobId) =>
    engines.transcribeWithMoonshine(
      path,
      variant(
        id,
        {
          "moonshine-tiny-en-q2026": "tiny-en-2026-02-27",
          "moonshine-base-en-q2026": "base-en-2026-02-27",
          "moonshine-base-zh-q2026": "base-zh-2026-02-27",
        },
        "tiny-en-2026-02-27",
      ),
      device,
      jobId,
    ),
  firered: (path, id, device, jobId) =>
    engines.transcribeWithFireRedAsr(path, variant(id, { "firered-asr2-ctc": "ctc" }, "enc-dec"), device, jobId),
  omnilingual: (path, id, device, jobId) =>
    engines.transcribeWithOmnilingual(path, variant(id, { "omnilingual-300m-int8": "300m" }, "1b"), device, jobId),
  dolphin: (path, _id, device, jobId) => engines.transcribeWithDolphin(path, device, jobId),
  canary: (path, _id, device, jobId) => engines.transcribeWithCanary(path, device, undefined, undefined, jobId),
  wenet: (path, _id, device, jobId) => engines.transcribeWithWenetCtc(path, device, jobId),
  xasr: (path, _id, device, jobId) => engines.transcribeWithXAsr(path, device, undefined, jobId),
};
const STREAMING = new Set(["zipformer", "nemotron"]);

/** Whisper jobs run one at a time: the sidecar's segment and progress events carry no job id. */
let whisperQueue: Promise<unknown> = Promise.resolve();
let whisperJobs = 0;
function inWhisperQueue<T>(work: () => Promise<T>): Promise<T> {
  whisperJobs++;
  const run = whisperQueue.then(work).finally(() => whisperJobs--);
  whisperQueue = run.catch(() => {});
  return run;
}

/** Whether a Whisper file job is queued or running (closing to the background must not release its model). */
export const whisperJobRunning = (): boolean => whisperJobs > 0;

const emitQuietly = (p: Promise<void>) => void p.catch(() => {});

export const CANCELLED = "Transcription cancelled";
const runningJobs = new Set<string>();
/** Running jobs the user cancelled: they save nothing and end with `transcribe:error` CANCELLED. */
const cancelledJobs = new Set<string>();
const stopIfCancelled = (jobId: string) => {
  if (cancelledJobs.has(jobId)) throw new Error(CANCELLED);
};

/**
 * Cancels a running file job: the core stops its recognition (a Whisper transcription, or an in-process one
 * between two windows of audio) and the job ends with `transcribe:error` "Transcription cancelled", saving nothing.
 */
export function cancelFileJob(jobId: string): Promise<null> {
  if (runningJobs.has(jobId)) cancelledJobs.add(jobId);
  return cancelTranscription(jobId);
}

/** Starts a file transcription job and answers its id at once; the work starts on the next turn. */
export function transcribeFile(options: FileJobOptions): Promise<string> {
  const model = findSpeechModel(options.modelId);
  if (!model) return Promise.reject(new Error("Model not found"));
  const jobId = options.jobId ?? `job-${now()}`;
  runningJobs.add(jobId);
  setTimeout(() => void runJob(jobId, options, model.name, model.backend), 0);
  return Promise.resolve(jobId);
}

async function runJob(jobId: string, options: FileJobOptions, modelName: string, family: string): Promise<void> {
  const segments: FinalSegment[] = [];
  const addSegment = (segment: FinalSegment) => {
    segments.push(segment);
    emitQuietly(emitEvent("transcript:final", { jobId, segment }));
  };
  const progress = (stage: "downloading-model" | "transcribing" | "diarizing", value: number) =>
    emitQuietly(emitEvent("transcribe:progress", { jobId, stage, progress: value }));

  // The media's own length, read while the job runs; the last segment's end stands in only when it is unknown.
  const mediaLength = mediaDuration(options.path);
  let durationSecs: number;
  let transcriptId: string | undefined;
  try {
    if (isDesktopShell()) await ensureInstalled(options.modelId, modelName, progress);
    stopIfCancelled(jobId);
    const recognise = IN_PROCESS[family];
    if (recognise) {
      const off = await onEvent("engine:progress", (p) => {
        if (p.jobId === jobId && Number.isFinite(p.progress)) progress("transcribing", Math.min(p.progress, 0.96));
      });
      let text: string;
      try {
        text = (await recognise(options.path, options.modelId, options.device, jobId)).trim();
      } finally {
        off();
      }
      stopIfCancelled(jobId);
      if (text) addSegment({ id: `seg-${now()}`, start: 0, end: 0, text });
    } else if (STREAMING.has(family)) {
      throw new Error(
        `${modelName} is a live streaming model — use it in the Live tab. ` +
          "For file transcription, pick a Whisper or other offline model.",
      );
    } else {
      await inWhisperQueue(() => {
        stopIfCancelled(jobId);
        return runWhisper(options, addSegment, progress);
      });
      stopIfCancelled(jobId);
      if (options.diarize && segments.length > 0) {
        progress("diarizing", 0.95);
        try {
          await runSpeakerStep(jobId, options, segments);
        } catch (error) {
          log.warn("diarization failed:", error);
          emitQuietly(emitEvent("system:warning", { message: `Speaker detection didn't run: ${messageOf(error)}` }));
        }
      }
    }
    durationSecs = (await mediaLength) ?? segments.reduce((max, s) => Math.max(max, s.end), 0);
    stopIfCancelled(jobId);
    if (!options.skipSave) transcriptId = await save(jobId, options, segments, durationSecs);
  } catch (error) {
    // Whatever a cancelled job's recognition answered, it ends as cancelled.
    const message = cancelledJobs.has(jobId) ? CANCELLED : messageOf(error);
    emitQuietly(emitEvent("transcribe:error", { jobId, message }));
    return;
  } finally {
    runningJobs.delete(jobId);
    cancelledJobs.delete(jobId);
  }
  emitQuietly(emitEvent("transcribe:done", { jobId, durationSecs, ...(transcriptId ? { transcriptId } : {}) }));
}

async function ensureInstalled(
  modelId: string,
  modelName: string,
  progress: (stage: "downloading-model", value: number) => void,
): Promise<void> {
  const listed = (await listModels()).find((m) => m.id === modelId);
  if (!listed || listed.downloaded) return;
  const off = await onEvent("model:progress", (p) => {
    if (p.id === modelId && Number.isFinite(p.progress)) progress("downloading-model", Math.min(p.progress, 0.95));
  });
  try {
    progress("downloading-model", 0.01);
    await downloadModel(modelId);
  } catch (error) {
    throw new Error(`Could not download ${modelName}: ${messageOf(error)}`, { cause: error });
  } finally {
    off();
  }
}

async function runWhisper(
  options: FileJobOptions,
  addSegment: (segment: FinalSegment) => void,
  progress: (stage: "transcribing", value: number) => void,
): Promise<void> {
  const modelPath = `${await getModelsFolder()}/${whisperFile(options.modelId)}`;
  await loadModel(modelPath, gpuIndex(options.device ?? "", useAppPreferences.getState().gpuDevices));
  const offs = await Promise.all([
    onEvent("new_segment", (p) =>
      addSegment({
        id: `seg-${now()}-${random()}`,
        start: p.start / 100,
        end: p.stop / 100,
        text: p.text,
        ...(p.speaker === undefined ? {} : { speaker: p.speaker }),
      }),
    ),
    onEvent("transcribe_progress", (p) => {
      // A step without a finite value carries no progress.
      if (typeof p === "number" && Number.isFinite(p)) progress("transcribing", Math.min(p / 100, 0.96));
    }),
  ]);
  const language = options.language;
  try {
    await transcribe({
      path: options.path,
      lang: language && language !== AUTO_DETECT ? whisperCode(language) : null,
      translate: options.translate ?? false,
      beam_size: options.beamSize || 5,
      init_prompt: options.initPrompt?.trim() || null,
      word_timestamps: options.wordTimestamps ?? false,
      vad_model: options.vadModel?.trim() || null,
    });
  } finally {
    for (const off of offs) off();
  }
}

async function save(
  jobId: string,
  options: FileJobOptions,
  segments: FinalSegment[],
  durationSecs: number,
): Promise<string | undefined> {
  const language = options.language && options.language !== AUTO_DETECT ? options.language : null;
  const record: TranscriptRecord = {
    id: jobId,
    source: (options.source || "file") as TranscriptRecord["source"],
    title: options.title?.trim() || withoutExtension(baseName(options.path)),
    createdAt: isoNow(),
    durationSecs,
    language,
    asrModel: options.modelId,
    translated: false,
    targetLanguage: null,
    summarized: false,
    summary: null,
    mediaPath: options.path,
    diarized: false,
    speakerCount: null,
    favorite: false,
    segments: segments.map((s) => ({
      id: s.id,
      start: s.start,
      end: s.end,
      text: s.text,
      translation: null,
      speaker: s.speaker ?? null,
    })),
  };
  try {
    await saveTranscript(record);
    return record.id;
  } catch (error) {
    log.warn("could not save file transcript:", error);
    // The job's own text file keeps what History could not, and the user learns where it is.
    const { message } = await keepUnsavedTranscript(record, error);
    emitQuietly(emitEvent("system:warning", { message }));
    return undefined;
  }
}
