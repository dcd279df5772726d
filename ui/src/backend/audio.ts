// Recording and audio pieces.
import { call } from "./core";
import type { AudioDevice } from "./devices";

export const extractAudioChunk = (audioPath: string, startSec: number, endSec: number) =>
  call("extract_audio_chunk", { audioPath, startSec, endSec });
export const startRecord = (devices: AudioDevice[], storeInDocuments: boolean, customPath?: string) =>
  call("start_record", { devices, storeInDocuments, customPath });
