// Speaker detection for a file job and for the saved lines of a capture session.
import { maxSpeakersCount } from "../stores/uiPreferences";
import { recogniseVoices } from "../voices/voiceMemory";
import { embeddingKey, segmentationKey } from "./catalog";
import { isDesktopShell } from "../backend/core";
import { diarizeAudio, type SpeakerSpan } from "../backend/diarization";
import { emitEvent, type FrontEvents } from "../backend/events";
import { setSpeakerStep } from "../backend/speakerStep";
import { chooseInstalledModels } from "./models";
import { speakerByOverlap } from "./overlap";

/** The speaker settings as the Settings sheet keeps them. */
export interface SpeakerSettings {
  segModel: string;
  embModel: string;
  maxSpeakers: string;
  /** The compute-device setting. */
  device: string;
}

export interface SpeakerLabel {
  id: string;
  speaker: number;
}

/** Payload of `transcribe:speakers`. */
export type SpeakersEvent = FrontEvents["transcribe:speakers"];

// A saved line carries a whole-second start and no end; it is matched over this window.
const SAVED_LINE_SECONDS = 2;

type Emit = <K extends keyof FrontEvents>(event: K, payload: FrontEvents[K]) => Promise<void>;

async function diarize(path: string, settings: SpeakerSettings, notice?: () => void) {
  const models = await chooseInstalledModels(
    segmentationKey(settings.segModel),
    embeddingKey(settings.embModel),
    notice,
  );
  const spans = await diarizeAudio(path, {
    segmentation_model: models.segmentation,
    embedding_model: models.embedding,
    num_speakers: maxSpeakersCount(settings.maxSpeakers),
    device: settings.device,
  });
  return { models, spans };
}

function label(id: string, start: number, end: number, spans: SpeakerSpan[]): SpeakerLabel {
  // Spans are not empty here, so every piece gets a speaker.
  return { id, speaker: speakerByOverlap(start, end, spans) ?? 1 };
}

/**
 * The speaker step of a file job: labels the job's segments and sends `transcribe:speakers`, or nothing when
 * no speech was found. A failure to choose, fetch or run the models rejects; voice recognition never does.
 */
export async function fileJobSpeakerStep(
  jobId: string,
  settings: SpeakerSettings & { path: string },
  segments: readonly { id: string; start: number; end: number }[],
  emit: Emit = emitEvent,
): Promise<SpeakersEvent | null> {
  const { models, spans } = await diarize(settings.path, settings, () => {
    emit("transcribe:progress", { jobId, stage: "preparing-speakers", progress: 0.9 }).catch(() => {});
  });
  if (spans.length === 0) return null;
  const speakers = segments.map((s) => label(s.id, s.start, s.end, spans));
  const count = new Set(spans.map((s) => s.speaker)).size;
  const names = await recogniseVoices(jobId, settings.path, spans, models.embedding, settings.device);
  const event: SpeakersEvent = { jobId, speakers, count, names };
  await emit("transcribe:speakers", event);
  return event;
}

export interface SavedLineSpeakers {
  labels: SpeakerLabel[];
  names: Record<number, string>;
}

/** Labels the lines of a finished capture session from its saved audio; failures reach the caller. */
export async function diarizeSavedLines(
  audioPath: string,
  lines: readonly { id: string; start: number }[],
  settings: SpeakerSettings,
): Promise<SavedLineSpeakers> {
  if (!isDesktopShell() || lines.length === 0) return { labels: [], names: {} };
  const { models, spans } = await diarize(audioPath, settings);
  if (spans.length === 0) return { labels: [], names: {} };
  const labels = lines.map((l) => label(l.id, l.start, l.start + SAVED_LINE_SECONDS, spans));
  const names = await recogniseVoices(audioPath, audioPath, spans, models.embedding, settings.device);
  return { labels, names };
}

// The file job reaches this step through the backend's hook; an empty label means the default model.
setSpeakerStep(async (jobId, options, segments) => {
  await fileJobSpeakerStep(
    jobId,
    {
      path: options.path,
      segModel: options.segModel ?? "",
      embModel: options.embModel ?? "",
      maxSpeakers: options.maxSpeakers ?? "",
      device: options.device ?? "",
    },
    segments,
  );
});
