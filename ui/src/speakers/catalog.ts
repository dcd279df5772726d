// The speaker-diarization models and the voice-activity model that the front end fetches into the root of
// the models folder. Their hosts are the core's address settings, never written here.
import type { DownloadOrigins } from "../backend/downloads";

export type DiarizeKind = "segmentation" | "embedding";

export interface DiarizeModel {
  key: string;
  name: string;
  kind: DiarizeKind;
  /** Segmentation models are unpacked into this folder of the models folder; embedding models have none. */
  folder: string | null;
  file: string;
  /** The release asset's file name. */
  asset: string;
  size: string;
  license: string;
}

/** Result of the model listing. */
export interface DiarizeModelInfo {
  key: string;
  name: string;
  kind: DiarizeKind;
  size: string;
  license: string;
  downloaded: boolean;
}

const RELEASES = "k2-fsa/sherpa-onnx/releases/download/";
const RELEASE_OF: Record<DiarizeKind, string> = {
  segmentation: "speaker-segmentation-models",
  // The release's own spelling.
  embedding: "speaker-recongition-models",
};

export function diarizeModelUrl(model: DiarizeModel, origins: DownloadOrigins): string {
  return `${origins.codeHost}/${RELEASES}${RELEASE_OF[model.kind]}/${model.asset}`;
}

const segmentation = (key: string, name: string, folder: string, size: string): DiarizeModel => ({
  key,
  name,
  kind: "segmentation",
  folder,
  file: "model.onnx",
  asset: `${folder}.tar.bz2`,
  size,
  license: "MIT",
});

const embedding = (key: string, name: string, file: string, size: string): DiarizeModel => ({
  key,
  name,
  kind: "embedding",
  folder: null,
  file,
  asset: file,
  size,
  license: "Apache-2.0",
});

export const DIARIZE_MODELS: readonly DiarizeModel[] = [
  segmentation("pyannote-3-0", "Pyannote 3.0", "sherpa-onnx-pyannote-segmentation-3-0", "~6 MB"),
  segmentation("reverb-v1", "Reverb v1", "sherpa-onnx-reverb-diarization-v1", "~80 MB"),
  segmentation("reverb-v2", "Reverb v2", "sherpa-onnx-reverb-diarization-v2", "~80 MB"),
  embedding("wespeaker-resnet34", "WeSpeaker", "wespeaker_en_voxceleb_resnet34.onnx", "~26 MB"),
  embedding(
    "campplus-zh-en",
    "CAM++ (ZH + EN)",
    "3dspeaker_speech_campplus_sv_zh_en_16k-common_advanced.onnx",
    "~28 MB",
  ),
];

export const DEFAULT_DIARIZE_KEY: Record<DiarizeKind, string> = {
  segmentation: "pyannote-3-0",
  embedding: "wespeaker-resnet34",
};

export function findDiarizeModel(key: string): DiarizeModel | undefined {
  return DIARIZE_MODELS.find((m) => m.key === key);
}

/** The file that shows a model is installed, below the models folder. */
export function diarizeModelPath(modelsFolder: string, model: DiarizeModel): string {
  return model.folder === null ? `${modelsFolder}/${model.file}` : `${modelsFolder}/${model.folder}/${model.file}`;
}

const SEGMENTATION_OF_LABEL: Record<string, string> = {
  "Pyannote 3.0": "pyannote-3-0",
  "Reverb v1": "reverb-v1",
  "Reverb v2 (best)": "reverb-v2",
};
const EMBEDDING_OF_LABEL: Record<string, string> = {
  WeSpeaker: "wespeaker-resnet34",
  "CAM++ (ZH + EN)": "campplus-zh-en",
};

/** The segmentation model key of a Settings label; any other label gives the default. */
export function segmentationKey(label: string): string {
  return Object.hasOwn(SEGMENTATION_OF_LABEL, label) ? SEGMENTATION_OF_LABEL[label] : DEFAULT_DIARIZE_KEY.segmentation;
}

/** The embedding model key of a Settings label; any other label gives the default. */
export function embeddingKey(label: string): string {
  return Object.hasOwn(EMBEDDING_OF_LABEL, label) ? EMBEDDING_OF_LABEL[label] : DEFAULT_DIARIZE_KEY.embedding;
}

const VAD_FILE = "ggml-silero-v6.2.0.bin";

/** The voice-activity model, installed at the root of the models folder under its file name. */
export const VAD_MODEL = {
  fileUrl: (origins: DownloadOrigins) => `${origins.modelHub}/ggml-org/whisper-vad/resolve/main/${VAD_FILE}`,
  fileName: VAD_FILE,
};
