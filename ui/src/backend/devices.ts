// Audio endpoints and the sidecar's GPU list.
import { log } from "../runtime";
import { call, isDesktopShell } from "./core";

export interface AudioDevice {
  isDefault: boolean;
  isInput: boolean;
  id: string;
  name: string;
}

export interface GpuDevice {
  index: number;
  name: string;
  description: string | null;
  type: string;
}

/** Every active audio endpoint of both directions; empty in a plain browser. */
export async function getAudioDevices(): Promise<AudioDevice[]> {
  if (!isDesktopShell()) return [];
  return call<AudioDevice[]>("get_audio_devices");
}

/** The sidecar's GPUs; empty in a plain browser and when the query fails. */
export async function getGpuDevices(): Promise<GpuDevice[]> {
  if (!isDesktopShell()) return [];
  try {
    return await call<GpuDevice[]>("get_gpu_devices");
  } catch (error) {
    log.warn("GPU device enumeration failed:", error);
    return [];
  }
}
