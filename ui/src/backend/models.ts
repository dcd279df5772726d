// Speech models: which are installed (decided here by probing their files), downloading and deleting them.
import { SPEECH_MODELS } from "../catalogs/speechModels";
import { exists } from "../ipc/fs";
import { call, isDesktopShell } from "./core";
import { getModelsFolder } from "./paths";

/** One catalog model with whether its files are in the models folder. */
export interface ModelListing {
  id: string;
  name: string;
  size_label: string;
  langs: string;
  backend: string;
  downloaded: boolean;
}

/** Model id to its file for the sidecar, relative to the models folder. */
export const WHISPER_FILES: Readonly<Record<string, string>> = {
  "whisper-turbo": "whisper/ggml-large-v3-turbo.bin",
  "whisper-base": "whisper/ggml-base.bin",
  "whisper-tiny": "whisper/ggml-tiny.bin",
  "whisper-small": "whisper/ggml-small.bin",
  "whisper-medium": "whisper/ggml-medium.bin",
  "whisper-large": "whisper/ggml-large-v3.bin",
  "whisper-distil-large-v3": "whisper/ggml-distil-large-v3.bin",
  "whisper-distil-large-v3.5": "whisper/ggml-distil-large-v3.5.bin",
};

/** The sidecar's model file of `modelId` relative to the models folder; Turbo for an id without one. */
export const whisperFile = (modelId: string): string => WHISPER_FILES[modelId] ?? WHISPER_FILES["whisper-turbo"];

/** Paths whose presence, any one of them, means the model is installed; relative to the models folder. */
export const MODEL_PROBES: Readonly<Record<string, readonly string[]>> = {
  "whisper-turbo": ["whisper/ggml-large-v3-turbo.bin", "whisper/ggml-model_yk1ch7bh.bin"],
  "whisper-base": ["whisper/ggml-base.bin"],
  "whisper-tiny": ["whisper/ggml-tiny.bin"],
  "whisper-small": ["whisper/ggml-small.bin"],
  "whisper-medium": ["whisper/ggml-medium.bin"],
  "whisper-large": ["whisper/ggml-large-v3.bin"],
  "whisper-distil-large-v3": ["whisper/ggml-distil-large-v3.bin"],
  "whisper-distil-large-v3.5": ["whisper/ggml-distil-large-v3.5.bin"],
  "firered-asr2": ["firered/sherpa-onnx-fire-red-asr2-zh_en-int8-2026-02-26"],
  "firered-asr2-ctc": ["firered/sherpa-onnx-fire-red-asr2-ctc-zh_en-int8-2026-02-25"],
  "sensevoice-small": [
    "sensevoice/sense-voice-small",
    "sensevoice/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-int8-2025-09-09",
  ],
  "sensevoice-funasr-nano-int8": ["sensevoice/sherpa-onnx-sense-voice-funasr-nano-int8-2025-12-17"],
  "dolphin-base-int8": ["dolphin/sherpa-onnx-dolphin-base-ctc-multi-lang-int8-2025-04-02"],
  "wenet-yue-cantonese": ["wenet/sherpa-onnx-wenetspeech-yue-u2pp-conformer-ctc-zh-en-cantonese-int8-2025-09-10"],
  "omnilingual-1b-int8": ["omnilingual/sherpa-onnx-omnilingual-asr-1600-languages-1B-ctc-v2-int8-2026-02-05"],
  "omnilingual-300m-int8": ["omnilingual/sherpa-onnx-omnilingual-asr-1600-languages-300M-ctc-v2-int8-2026-02-05"],
  "parakeet-tdt-v3": ["parakeet/parakeet-tdt-v3", "parakeet/sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8"],
  "canary-180m-flash": ["canary/sherpa-onnx-nemo-canary-180m-flash-en-es-de-fr-int8"],
  "moonshine-base-en-q2026": ["moonshine/sherpa-onnx-moonshine-base-en-quantized-2026-02-27"],
  "moonshine-tiny-en-q2026": ["moonshine/sherpa-onnx-moonshine-tiny-en-quantized-2026-02-27"],
  "moonshine-base-zh-q2026": ["moonshine/sherpa-onnx-moonshine-base-zh-quantized-2026-02-27"],
  "qwen3-asr-0.6b-int8": ["qwen3/qwen3-asr-0.6b-int8", "qwen3/sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25"],
  "streaming-zipformer-en": ["streaming/sherpa-onnx-streaming-zipformer-en-2023-06-26"],
  "streaming-zipformer-zh-en": ["streaming/sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20"],
  "streaming-nemotron-06b": ["streaming/sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-320ms-int8-2026-06-11"],
  "streaming-x-asr-zh-en": ["streaming/sherpa-onnx-x-asr-160ms-streaming-zipformer-transducer-zh-en-int8-2026-06-05"],
  "x-asr-zh-en": ["xasr/sherpa-onnx-x-asr-zipformer-transducer-zh-en-int8-2026-06-03"],
};

const probe = async (path: string): Promise<boolean> => {
  try {
    return await exists(path);
  } catch {
    return false; // outside the allowed scope, or unreadable: not installed
  }
};

async function isInstalled(folder: string, id: string): Promise<boolean> {
  for (const relative of MODEL_PROBES[id] ?? []) {
    if (await probe(`${folder}/${relative}`)) return true;
  }
  return false;
}

/** Every catalog model, in catalog order, with whether it is installed; empty in a plain browser. */
export async function listModels(): Promise<ModelListing[]> {
  if (!isDesktopShell()) return [];
  const folder = await getModelsFolder();
  return Promise.all(
    SPEECH_MODELS.map(async (m) => ({
      id: m.id,
      name: m.name,
      size_label: m.size,
      langs: m.lang,
      backend: m.backend,
      downloaded: await isInstalled(folder, m.id),
    })),
  );
}

export const isAsrArchiveModel = (id: string) => call("is_asr_archive_model", { id });
export const downloadAsrModel = (id: string) => call("download_asr_model", { id });
export const downloadWhisperModel = (id: string) => call("download_model", { id });
export const deleteModel = (id: string) => call("delete_model", { id });
export const openModelsFolder = () => call("open_models_folder");

/**
 * Installs a speech model: an archive model through its archive download, any other (and an archive download
 * that fails) through the single-file download. Progress arrives as `model:progress`. When both fail, the
 * archive download's own error is the one worth showing.
 */
export async function downloadModel(id: string): Promise<null> {
  let archiveError: { error: unknown } | undefined;
  try {
    if (await isAsrArchiveModel(id)) return await downloadAsrModel(id);
  } catch (error) {
    archiveError = { error };
  }
  try {
    return await downloadWhisperModel(id);
  } catch (error) {
    throw archiveError ? archiveError.error : error;
  }
}
