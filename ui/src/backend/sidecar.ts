// The Whisper sidecar: loading a model, transcribing a file, and its local API server.
import { call } from "./core";
import type { TranscribeOptions } from "./generated/commands";

/** Options of `transcribe`, snake_case as the core reads them; null or absent fields are not sent on. */
export type { TranscribeOptions };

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
export const loadModel = (modelPath: string, gpuDevice?: number) => call("load_model", { modelPath, gpuDevice });
export const releaseModels = () => call("release_models");
/** Segments arrive as `new_segment` and progress as `transcribe_progress` while it runs. */
export const transcribe = (options: TranscribeOptions) => call("transcribe", { options }) as Promise<TranscribeResult>;
export const getApiBaseUrl = () => call("get_api_base_url") as Promise<string | null>;
export const startApiServer = () => call("start_api_server");
export const stopApiServer = () => call("stop_api_server");
