// The Whisper sidecar: loading a model, transcribing a file, and its local API server.
import { call } from "./core";

/** Options of `transcribe`, snake_case as the core reads them; null or absent fields are not sent on. */
export interface TranscribeOptions {
  path: string;
  lang?: string | null;
  verbose?: boolean | null;
  n_threads?: number | null;
  init_prompt?: string | null;
  temperature?: number | null;
  translate?: boolean | null;
  max_text_ctx?: number | null;
  word_timestamps?: boolean | null;
  max_sentence_len?: number | null;
  sampling_strategy?: string | null;
  best_of?: number | null;
  beam_size?: number | null;
  diarize_model?: string | null;
  stable_timestamps?: boolean | null;
  vad_model?: string | null;
}

/** One segment from the sidecar; times in whole centiseconds, speakers counted from 0. */
export interface WhisperSegment {
  start: number;
  stop: number;
  text: string;
  speaker?: number;
}

export interface TranscribeResult {
  segments: WhisperSegment[];
  processing_time_sec: number;
}

/** GPU choice of `load_model`: -1 CPU, 0 automatic, else a listed GPU's index. */
export const loadModel = (modelPath: string, gpuDevice?: number) =>
  call<string>("load_model", { modelPath, gpuDevice });
export const releaseModels = () => call<boolean>("release_models");
/** Segments arrive as `new_segment` and progress as `transcribe_progress` while it runs. */
export const transcribe = (options: TranscribeOptions) => call<TranscribeResult>("transcribe", { options });
export const getApiBaseUrl = () => call<string | null>("get_api_base_url");
export const startApiServer = () => call<string>("start_api_server");
export const stopApiServer = () => call<boolean>("stop_api_server");
