// Fixed texts and small rules of the File screen.
import type { FileJobOptions, ProgressStage } from "../../../backend";
import type { AppPreferences } from "../../../stores/appPreferences";
import type { UiPreferences } from "../../../stores/uiPreferences";
import { baseName, withoutExtension } from "../../../exports";

export const BADGE_COLOURS = ["#ff9500", "#30b0c7", "#5e5ce6", "#34c759", "#ff375f", "#bf5af2", "#ffd60a", "#64d2ff"];

/** The badge colour of speaker `n`, counted from 1, cycling through eight. */
export const badgeColour = (n: number): string => BADGE_COLOURS[(((n - 1) % 8) + 8) % 8];

export const SUMMARY_PROMPTS: Readonly<Record<string, string>> = {
  Bullets: "Summarize the transcript as concise bullet points.",
  Paragraph: "Summarize the transcript in a clear, concise paragraph.",
  "Key points + actions": "Summarize the transcript as key points, then a list of action items with their owners.",
  "Meeting minutes":
    "Write formal meeting minutes from the transcript: attendees (if mentioned), a discussion summary, decisions, and action items.",
  Outline: "Summarize the transcript as a hierarchical outline of topics and sub-points.",
};

export const summaryPrompt = (format: string): string =>
  Object.hasOwn(SUMMARY_PROMPTS, format) ? SUMMARY_PROMPTS[format] : "Summarize the transcript.";

/** A chosen file's name: the last path component, "audio" when there is none. */
export const fileNameOf = (path: string): string => baseName(path) || "audio";

export const defaultTitle = (name: string): string => withoutExtension(name);

export function stageText(stage: ProgressStage | null, progress: number): string {
  const pct = `${Math.round(progress * 100)}%`;
  switch (stage) {
    case "downloading-model":
      return `Downloading model… ${pct}`;
    case "preparing-speakers":
      return "Preparing speaker models…";
    case "diarizing":
      return "Detecting speakers…";
    default:
      return `Transcribing… ${pct}`;
  }
}

/** The first eight words of the first segment with text, as a title; null when no segment has text. */
export function titleFromSegments(segments: readonly { text: string }[]): string | null {
  const first = segments.find((s) => s.text.trim() !== "");
  if (!first) return null;
  return first.text.trim().split(/\s+/).slice(0, 8).join(" ");
}

/** The job's arguments from the screen's file and the preferences. */
export function jobOptions(
  file: { path: string; source: "file" | "link"; title: string; name: string },
  app: Pick<AppPreferences, "model" | "language" | "translate" | "diarize">,
  ui: Pick<
    UiPreferences,
    | "beam"
    | "computeDevice"
    | "maxSpeakers"
    | "segModel"
    | "embModel"
    | "customVocab"
    | "wordTimestamps"
    | "vadEnabled"
    | "vadModelPath"
  >,
): FileJobOptions {
  const beam = Number.parseInt(ui.beam, 10);
  const vad = ui.vadModelPath.trim();
  return {
    path: file.path,
    modelId: app.model.id,
    language: app.language,
    translate: app.translate,
    beamSize: Number.isFinite(beam) ? beam : 5,
    device: ui.computeDevice,
    diarize: app.diarize,
    maxSpeakers: ui.maxSpeakers,
    segModel: ui.segModel,
    embModel: ui.embModel,
    initPrompt: ui.customVocab,
    wordTimestamps: ui.wordTimestamps,
    ...(ui.vadEnabled && vad !== "" ? { vadModel: vad } : {}),
    source: file.source,
    title: file.title || defaultTitle(file.name),
  };
}

/** The line under the cursor: the last one, in list order, that starts by `time` + 0.1 s. */
export function currentLine(segments: readonly { start: number }[], time: number): number {
  let at = -1;
  for (let i = 0; i < segments.length; i++) {
    if (segments[i].start > time + 0.1) break;
    at = i;
  }
  return at;
}

export interface ChosenFile {
  path: string;
  name: string;
  source: "file" | "link";
  title: string;
}

export const SAMPLE_FILE: ChosenFile = {
  path: "",
  name: "sample-interview.mp3",
  source: "file",
  title: "sample-interview",
};
