// Speaker detection and speaker embeddings, computed by the core.
import { call } from "./core";

export interface DiarizeOptions {
  segmentation_model: string;
  embedding_model: string;
  /** 0 lets the core decide. */
  num_speakers?: number;
  threshold?: number;
  num_threads?: number;
  min_duration_on?: number;
  min_duration_off?: number;
  device?: string;
}

/** Seconds; speakers counted from 0. */
export interface SpeakerSpan {
  start: number;
  end: number;
  speaker: number;
}

export interface SpeakerEmbedding {
  speaker: number;
  embedding: number[];
}

export const diarizeAudio = (audioPath: string, options: DiarizeOptions) =>
  call<SpeakerSpan[]>("diarize_audio", { audioPath, options });
export const validateDiarizeModels = (segmentationModel: string, embeddingModel: string) =>
  call<boolean>("validate_diarize_models", { segmentationModel, embeddingModel });
export const speakerEmbeddings = (wavPath: string, spans: SpeakerSpan[], embeddingModel: string, device: string) =>
  call<SpeakerEmbedding[]>("speaker_embeddings", { wavPath, spans, embeddingModel, device });
