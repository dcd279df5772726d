// What the core reads about this computer from the system: logical processors, memory and display adapters.
import { call, isDesktopShell } from "./core";

export interface HardwareInfo {
  cores: number;
  /** Installed memory in GB; null when the system does not say. */
  memGB: number | null;
  /** The names of the display adapters, in the system's order. */
  gpus: string[];
}

/** The system's figures; null in a plain browser. */
export async function getHardwareInfo(): Promise<HardwareInfo | null> {
  if (!isDesktopShell()) return null;
  return call("get_hardware_info") as Promise<HardwareInfo>;
}
