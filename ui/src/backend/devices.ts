// Audio endpoints and the sidecar's GPU list.
import { log } from "../runtime";
import { call, isDesktopShell } from "./core";
import type { AudioDevice } from "./generated/commands";

export type { AudioDevice };

export interface GpuDevice {
  index: number;
  name: string;
  description: string | null;
  type: string;
}

/** Every active audio endpoint of both directions; empty in a plain browser. */
export async function getAudioDevices(): Promise<AudioDevice[]> {
  if (!isDesktopShell()) return [];
  return call("get_audio_devices") as Promise<AudioDevice[]>;
}

/** The sidecar's GPUs; empty in a plain browser and when the query fails. */
export async function getGpuDevices(): Promise<GpuDevice[]> {
  if (!isDesktopShell()) return [];
  try {
    return await (call("get_gpu_devices") as Promise<GpuDevice[]>);
  } catch (error) {
    log.warn("GPU device enumeration failed:", error);
    return [];
  }
}
