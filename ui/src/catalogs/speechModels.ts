// The front end's own catalog of speech models: what the user can see, choose and download, and which engine
// family runs each model. The core's catalogs decide how a model is fetched and where it lies.

export type EngineFamily =
  | "whisper"
  | "firered"
  | "sensevoice"
  | "dolphin"
  | "wenet"
  | "xasr"
  | "qwen3"
  | "omnilingual"
  | "parakeet"
  | "canary"
  | "moonshine"
  | "zipformer";

export type PreviewState = "ready" | "not" | "downloading";

export interface CatalogModel {
  id: string;
  name: string;
  size: string;
  lang: string;
  backend: EngineFamily;
  rec: boolean;
  /** The state shown before anything is known (and always outside the desktop shell). */
  state: PreviewState;
  /** 0 to 1, only with "downloading". */
  progress?: number;
}

export interface CatalogGroup {
  name: string;
  note: string;
  models: CatalogModel[];
}

/** The active model and the installed models are kept in this form. */
export interface SpeechModelRecord {
  id: string;
  name: string;
  size: string;
  langNote: string;
  backend: string;
}

type Row = [
  id: string,
  name: string,
  size: string,
  lang: string,
  backend: EngineFamily,
  rec: boolean,
  state: PreviewState,
  progress?: number,
];

function group(name: string, note: string, rows: Row[]): CatalogGroup {
  return {
    name,
    note,
    models: rows.map(([id, name, size, lang, backend, rec, state, progress]) =>
      progress === undefined
        ? { id, name, size, lang, backend, rec, state }
        : { id, name, size, lang, backend, rec, state, progress },
    ),
  };
}

const WHISPER_LANGS = "99 languages";
const DISTIL_LANGS = "English · ~6× faster";

export const SPEECH_MODEL_GROUPS: readonly CatalogGroup[] = [
  group("General · Whisper", "Whisper family", [
    ["whisper-turbo", "Whisper Turbo", "1.5 GB", WHISPER_LANGS, "whisper", true, "ready"],
    ["whisper-base", "Whisper Base", "142 MB", WHISPER_LANGS, "whisper", false, "ready"],
    ["whisper-tiny", "Whisper Tiny", "74 MB", WHISPER_LANGS, "whisper", false, "not"],
    ["whisper-small", "Whisper Small", "466 MB", WHISPER_LANGS, "whisper", false, "not"],
    ["whisper-medium", "Whisper Medium", "1.5 GB", WHISPER_LANGS, "whisper", false, "downloading", 0.62],
    ["whisper-large", "Whisper Large v3", "2.95 GB", WHISPER_LANGS, "whisper", false, "not"],
    ["whisper-distil-large-v3", "Distil Large v3", "1.5 GB", DISTIL_LANGS, "whisper", false, "not"],
    ["whisper-distil-large-v3.5", "Distil Large v3.5", "1.5 GB", DISTIL_LANGS, "whisper", true, "not"],
  ]),
  group("Chinese-focused", "CJK accuracy", [
    ["firered-asr2", "FireRed ASR v2", "800 MB", "Chinese + English", "firered", true, "not"],
    ["firered-asr2-ctc", "FireRed ASR v2 CTC", "496 MB", "Chinese + English · faster", "firered", false, "not"],
    ["sensevoice-small", "SenseVoice Small", "250 MB", "ZH · YUE · EN · JA · KO", "sensevoice", false, "not"],
    ["sensevoice-funasr-nano-int8", "SenseVoice Nano", "179 MB", "Asian + English", "sensevoice", false, "not"],
    ["dolphin-base-int8", "Dolphin Base", "104 MB", "40 Asian langs + dialects", "dolphin", false, "not"],
    ["wenet-yue-cantonese", "WeNet Cantonese", "135 MB", "Cantonese · ZH · EN", "wenet", false, "not"],
    ["x-asr-zh-en", "X-ASR ZH+EN", "131 MB", "Chinese + English · 2026", "xasr", false, "not"],
  ]),
  group("Broadly multilingual", "Wide coverage", [
    ["qwen3-asr-0.6b-int8", "Qwen3-ASR 0.6B", "838 MB", "Multilingual", "qwen3", false, "not"],
    ["omnilingual-1b-int8", "Omnilingual 1B", "1.0 GB", "1600+ languages", "omnilingual", true, "not"],
    ["omnilingual-300m-int8", "Omnilingual 300M", "320 MB", "1600+ languages · lighter", "omnilingual", false, "not"],
    ["parakeet-tdt-v3", "Parakeet TDT v3", "600 MB", "25 languages", "parakeet", false, "not"],
    ["canary-180m-flash", "Canary 180M", "210 MB", "EN · ES · DE · FR + translate", "canary", false, "not"],
  ]),
  group("English · fast", "Low latency", [
    ["moonshine-base-en-q2026", "Moonshine Base EN", "106 MB", "English", "moonshine", false, "ready"],
    ["moonshine-tiny-en-q2026", "Moonshine Tiny EN", "29 MB", "English", "moonshine", false, "not"],
    ["moonshine-base-zh-q2026", "Moonshine Base ZH", "95 MB", "Chinese", "moonshine", false, "not"],
  ]),
  group("Streaming · word-by-word", "Live tab only · lowest latency", [
    [
      "streaming-x-asr-zh-en",
      "Streaming X-ASR ZH+EN",
      "128 MB",
      "Chinese + English · 160ms · true streaming",
      "zipformer",
      true,
      "not",
    ],
    [
      "streaming-zipformer-en",
      "Streaming Zipformer EN",
      "330 MB",
      "English · true streaming",
      "zipformer",
      false,
      "not",
    ],
    [
      "streaming-zipformer-zh-en",
      "Streaming Zipformer ZH+EN",
      "350 MB",
      "Chinese + English · true streaming",
      "zipformer",
      false,
      "not",
    ],
  ]),
];

/** Every catalog model in catalog order (the order of the Models tab and of the model listing). */
export const SPEECH_MODELS: readonly CatalogModel[] = SPEECH_MODEL_GROUPS.flatMap((g) => g.models);

export function findSpeechModel(id: string): CatalogModel | undefined {
  return SPEECH_MODELS.find((m) => m.id === id);
}

/** The copy of a catalog entry that becomes the active model. */
export function toModelRecord(model: CatalogModel): SpeechModelRecord {
  return { id: model.id, name: model.name, size: model.size, langNote: model.lang, backend: model.backend };
}

export const DEFAULT_MODEL: SpeechModelRecord = {
  id: "whisper-base",
  name: "Whisper Base",
  size: "142 MB",
  langNote: "99 languages",
  backend: "whisper",
};
