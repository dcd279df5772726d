// The core commands that speaker detection, voice recognition and the background model download use.
// A stand-in until the backend module's own calls exist; each passes the command's arguments under their
// exact keys and rejects with the command's error unchanged.
import { emit, invoke, isDesktop } from "../ipc/bridge";
import { exists } from "../ipc/fs";

/** A stretch of speech of one speaker; seconds, speakers counted from 0. */
export interface SpeakerSpan {
  start: number;
  end: number;
  speaker: number;
}

/** One speaker's embedding; speakers counted from 0, as in the spans. */
export interface SpeakerEmbedding {
  speaker: number;
  embedding: number[];
}

export interface DiarizeOptions {
  segmentation_model: string;
  embedding_model: string;
  num_speakers: number;
  device: string;
}

/** True inside the desktop shell, false in a plain browser. */
export function isDesktopShell(): boolean {
  return isDesktop();
}

export function getModelsFolder(): Promise<string> {
  return invoke<string>("get_models_folder");
}

export function fileExists(path: string): Promise<boolean> {
  return exists(path);
}

export function downloadFile(url: string, path: string): Promise<null> {
  return invoke<null>("download_file", { url, path });
}

export function downloadAndExtractArchive(url: string, destFolder: string, extractName: string): Promise<string> {
  return invoke<string>("download_and_extract_archive", { url, destFolder, extractName });
}

export function diarizeAudio(audioPath: string, options: DiarizeOptions): Promise<SpeakerSpan[]> {
  return invoke<SpeakerSpan[]>("diarize_audio", { audioPath, options });
}

export function speakerEmbeddings(
  wavPath: string,
  spans: SpeakerSpan[],
  embeddingModel: string,
  device: string,
): Promise<SpeakerEmbedding[]> {
  return invoke<SpeakerEmbedding[]>("speaker_embeddings", { wavPath, spans, embeddingModel, device });
}

/** Sends a front-end event to every window. */
export function emitEvent(event: string, payload: unknown): Promise<void> {
  return emit(event, payload);
}
