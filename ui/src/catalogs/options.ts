// The fixed lists of choices that the choice menus offer, and the lists built from what the core reports.
import { SPEECH_MODELS, toModelRecord, type SpeechModelRecord } from "./speechModels";

export type MenuType =
  | "lang"
  | "target"
  | "tprov"
  | "mic"
  | "sys"
  | "device"
  | "maxbuf"
  | "fmt"
  | "uilang"
  | "summary"
  | "histfilter"
  | "seg"
  | "emb"
  | "maxsp"
  | "beam"
  | "model"
  | "copy";

export const TRANSLATION_PROVIDERS = ["Google Translate", "MyMemory", "Hunyuan-MT (local)"] as const;
export const MAX_BUFFER_CHOICES = ["4s", "8s", "16s", "30s"] as const;
export const EXPORT_FORMATS = ["Text", "SRT", "VTT", "JSON", "CSV", "Markdown", "Word"] as const;
export type ExportFormat = (typeof EXPORT_FORMATS)[number];
export const INTERFACE_LANGUAGES = ["English", "Chinese", "French", "Hindi", "Japanese"] as const;
export const SUMMARY_FORMATS = ["Bullets", "Paragraph", "Key points + actions", "Meeting minutes", "Outline"] as const;
export const HISTORY_FILTERS = ["All", "Meetings", "Interviews", "Voice notes", "Favorites"] as const;
export const SEGMENTATION_LABELS = ["Pyannote 3.0", "Reverb v1", "Reverb v2 (best)"] as const;
export const EMBEDDING_LABELS = ["WeSpeaker", "CAM++ (ZH + EN)"] as const;
export const MAX_SPEAKER_CHOICES = ["Auto", "2", "3", "4", "5", "6+"] as const;
export const BEAM_CHOICES = ["1", "5", "10"] as const;
export const COPY_CHOICES = ["Copy all text", "Copy with timestamps", "Copy with speakers"] as const;

/** The field each menu writes: an `AppPreferences` field through `setField`, or a `UiPreferences` field. */
export const MENU_WRITES: Record<MenuType, { store: "app" | "ui"; field: string } | null> = {
  lang: { store: "app", field: "language" },
  target: { store: "app", field: "target" },
  tprov: { store: "app", field: "provider" },
  mic: { store: "app", field: "micDevice" },
  sys: { store: "app", field: "sysSource" },
  device: { store: "ui", field: "computeDevice" },
  maxbuf: { store: "ui", field: "maxBuffer" },
  fmt: { store: "ui", field: "exportFormat" },
  uilang: { store: "ui", field: "appLanguage" },
  summary: { store: "ui", field: "summaryFormat" },
  histfilter: { store: "ui", field: "histFilter" },
  seg: { store: "ui", field: "segModel" },
  emb: { store: "ui", field: "embModel" },
  maxsp: { store: "ui", field: "maxSpeakers" },
  beam: { store: "ui", field: "beam" },
  model: { store: "app", field: "model" },
  copy: null,
};

export const SYSTEM_AUDIO_ALL = "System Audio (all)";

/** Shown outside the desktop shell, where no device can be asked for. */
export const PREVIEW_MICROPHONES = ["Default Microphone", "Microphone Array", "Headset Microphone", "USB Microphone"];
export const PREVIEW_SYSTEM_SOURCES = [SYSTEM_AUDIO_ALL, "Google Chrome", "Microsoft Edge", "Zoom", "Spotify"];

/** An audio endpoint as the core lists it. */
export interface AudioDevice {
  isDefault: boolean;
  isInput: boolean;
  id: string;
  name: string;
}

const uniqueNames = (devices: readonly AudioDevice[]) => [...new Set(devices.map((d) => d.name))];

/** Microphone menu: input names, then the choice of all system audio, then output names; each name once. */
export function microphoneMenu(devices: readonly AudioDevice[]): string[] {
  return [
    ...uniqueNames(devices.filter((d) => d.isInput)),
    SYSTEM_AUDIO_ALL,
    ...uniqueNames(devices.filter((d) => !d.isInput)),
  ];
}

/** System-audio menu; the previous list stays when no output device exists. */
export function systemAudioMenu(devices: readonly AudioDevice[], previous: readonly string[]): string[] {
  const outputs = uniqueNames(devices.filter((d) => !d.isInput));
  return outputs.length === 0 ? [...previous] : [SYSTEM_AUDIO_ALL, ...outputs];
}

/** Compute-device menu: "Auto", the listed GPUs (or the web view's GPU name, or "GPU"), then "CPU". */
export function deviceMenu(gpuNames: readonly string[], detectedGpu: string): string[] {
  const gpus = gpuNames.length > 0 ? gpuNames : [detectedGpu !== "" ? detectedGpu : "GPU"];
  return ["Auto", ...gpus, "CPU"];
}

export const MODEL_MENU_TITLE = "Active model";
export const MODEL_MENU_FOOTER = "Download more models…";

/** "Active model" menu: the installed models in the desktop shell, else the catalog's ready previews. */
export function modelMenu(desktop: boolean, readyModels: readonly SpeechModelRecord[]): SpeechModelRecord[] {
  if (desktop) return [...readyModels];
  return SPEECH_MODELS.filter((m) => m.state === "ready").map(toModelRecord);
}

/** The second line of a model menu entry. */
export function modelMenuDetail(model: SpeechModelRecord): string {
  return `${model.size} · ${model.langNote}`;
}

const SPEAKER_COLOURS = ["#ff9500", "#30b0c7", "#5e5ce6"] as const;

/** The colour of speaker `n` (counted from 1). */
export function speakerColour(n: number): string {
  const i = (((n - 1) % SPEAKER_COLOURS.length) + SPEAKER_COLOURS.length) % SPEAKER_COLOURS.length;
  return SPEAKER_COLOURS[i];
}

/** The label of speaker `n`: the name the user gave, else "Speaker n". */
export function speakerLabel(n: number, names: Readonly<Record<number, string>> = {}): string {
  return names[n] ?? `Speaker ${n}`;
}

export type BadgeTone = "green" | "accent" | "neutral";
export type BadgeIcon = "live" | "microphone" | "document" | "link" | "keyboard";
export interface SourceBadge {
  label: string;
  tone: BadgeTone;
  icon: BadgeIcon;
}

const BADGES: Record<string, SourceBadge> = {
  live: { label: "LIVE", tone: "green", icon: "live" },
  record: { label: "REC", tone: "accent", icon: "microphone" },
  file: { label: "FILE", tone: "neutral", icon: "document" },
  link: { label: "LINK", tone: "neutral", icon: "link" },
  dictation: { label: "DICT", tone: "accent", icon: "keyboard" },
};

/** The badge of a saved transcript's source; an unknown or missing source shows the file badge. */
export function sourceBadge(source: unknown): SourceBadge {
  return typeof source === "string" && Object.hasOwn(BADGES, source) ? BADGES[source] : BADGES.file;
}
