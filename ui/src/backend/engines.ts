// The in-process recognisers: each decodes a whole file and answers with one text.
import { call } from "./core";

export interface Qwen3TranscribeOptions {
  model_variant?: string;
  device?: string;
  temperature?: number;
  top_p?: number;
  max_new_tokens?: number;
  seed?: number;
  hotwords?: string;
}

export const transcribeWithQwen3 = (audioPath: string, options: Qwen3TranscribeOptions) =>
  call<string>("transcribe_with_qwen3", { audioPath, options });
export const transcribeWithParakeet = (audioPath: string, modelVariant: string, device?: string) =>
  call<string>("transcribe_with_parakeet", { audioPath, modelVariant, device });
export const transcribeWithSensevoice = (audioPath: string, modelVariant: string, device?: string) =>
  call<string>("transcribe_with_sensevoice", { audioPath, modelVariant, device });
export const transcribeWithMoonshine = (audioPath: string, modelVariant: string, device?: string) =>
  call<string>("transcribe_with_moonshine", { audioPath, modelVariant, device });
export const transcribeWithFireRedAsr = (audioPath: string, modelVariant: string, device?: string) =>
  call<string>("transcribe_with_fire_red_asr", { audioPath, modelVariant, device });
export const transcribeWithOmnilingual = (audioPath: string, modelVariant: string, device?: string) =>
  call<string>("transcribe_with_omnilingual", { audioPath, modelVariant, device });
export const transcribeWithDolphin = (audioPath: string, device?: string) =>
  call<string>("transcribe_with_dolphin", { audioPath, device });
/** Without languages the core transcribes English to English. */
export const transcribeWithCanary = (audioPath: string, device?: string, srcLang?: string, tgtLang?: string) =>
  call<string>("transcribe_with_canary", { audioPath, srcLang, tgtLang, device });
export const transcribeWithWenetCtc = (audioPath: string, device?: string) =>
  call<string>("transcribe_with_wenet_ctc", { audioPath, device });
export const transcribeWithXAsr = (audioPath: string, device?: string, modelVariant?: string) =>
  call<string>("transcribe_with_x_asr", { audioPath, modelVariant, device });
export const validateQwen3Model = (modelVariant: string) => call<boolean>("validate_qwen3_model", { modelVariant });
