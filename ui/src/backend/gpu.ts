// The compute-device setting as the GPU index the sidecar takes.
import type { GpuDevice } from "./devices";

/** "CPU" gives -1, "Auto" or empty 0 (automatic), a listed GPU's name its index, any other name 0. */
export function gpuIndex(computeDevice: string, gpuDevices: readonly Pick<GpuDevice, "index" | "name">[]): number {
  if (computeDevice === "CPU") return -1;
  if (!computeDevice || computeDevice === "Auto") return 0;
  return gpuDevices.find((g) => g.name === computeDevice)?.index ?? 0;
}
