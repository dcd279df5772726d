// The in-process recognisers: each decodes a whole file and answers with one text. With a job id the core reports
// its progress as `engine:progress` and `cancel_transcription` with that id stops it.
import { call } from "./core";
import type { Qwen3TranscribeOptions } from "./generated/commands";

export type { Qwen3TranscribeOptions };

export const transcribeWithQwen3 = (audioPath: string, options: Qwen3TranscribeOptions) =>
  call("transcribe_with_qwen3", { audioPath, options });
export const transcribeWithParakeet = (audioPath: string, modelVariant: string, device?: string, jobId?: string) =>
  call("transcribe_with_parakeet", { audioPath, modelVariant, device, jobId });
export const transcribeWithSensevoice = (audioPath: string, modelVariant: string, device?: string, jobId?: string) =>
  call("transcribe_with_sensevoice", { audioPath, modelVariant, device, jobId });
export const transcribeWithMoonshine = (audioPath: string, modelVariant: string, device?: string, jobId?: string) =>
  call("transcribe_with_moonshine", { audioPath, modelVariant, device, jobId });
export const transcribeWithFireRedAsr = (audioPath: string, modelVariant: string, device?: string, jobId?: string) =>
  call("transcribe_with_fire_red_asr", { audioPath, modelVariant, device, jobId });
export const transcribeWithOmnilingual = (audioPath: string, modelVariant: string, device?: string, jobId?: string) =>
  call("transcribe_with_omnilingual", { audioPath, modelVariant, device, jobId });
export const transcribeWithDolphin = (audioPath: string, device?: string, jobId?: string) =>
  call("transcribe_with_dolphin", { audioPath, device, jobId });
/** Without languages the core transcribes English to English. */
export const transcribeWithCanary = (
  audioPath: string,
  device?: string,
  srcLang?: string,
  tgtLang?: string,
  jobId?: string,
) => call("transcribe_with_canary", { audioPath, srcLang, tgtLang, device, jobId });
export const transcribeWithWenetCtc = (audioPath: string, device?: string, jobId?: string) =>
  call("transcribe_with_wenet_ctc", { audioPath, device, jobId });
export const transcribeWithXAsr = (audioPath: string, device?: string, modelVariant?: string, jobId?: string) =>
  call("transcribe_with_x_asr", { audioPath, modelVariant, device, jobId });
export const validateQwen3Model = (modelVariant: string) => call("validate_qwen3_model", { modelVariant });
