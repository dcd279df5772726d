// Speaker detection and speaker embeddings, computed by the core.
import { call } from "./core";
import type { DiarizeOptions, SpeakerSpan } from "./generated/commands";

/** Options of `diarize_audio`; a `num_speakers` of 0 lets the core decide. */
export type { DiarizeOptions };

/** Seconds; speakers counted from 0. */
export type { SpeakerSpan };

export interface SpeakerEmbedding {
  speaker: number;
  embedding: number[];
}

export const diarizeAudio = (audioPath: string, options: DiarizeOptions) =>
  call("diarize_audio", { audioPath, options }) as Promise<SpeakerSpan[]>;
export const validateDiarizeModels = (segmentationModel: string, embeddingModel: string) =>
  call("validate_diarize_models", { segmentationModel, embeddingModel });
export const speakerEmbeddings = (wavPath: string, spans: SpeakerSpan[], embeddingModel: string, device: string) =>
  call("speaker_embeddings", { wavPath, spans, embeddingModel, device }) as Promise<SpeakerEmbedding[]>;
