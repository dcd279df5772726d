// The hardware probe, taken once per window: in the desktop shell from the core, which reads the system (the
// web view rounds its processor count and masks its GPU's name); in a plain browser from the web view.
import { getHardwareInfo, type HardwareInfo } from "../../../backend";
import { log } from "../../../runtime";
import { gpuCapable, hardwareProbe, type HardwareProbe } from "./advisor";

let taken: Promise<HardwareProbe> | null = null;

/** The adapter the advice is about: the first capable one, else the first. */
export function chosenGpu(names: readonly string[]): string | null {
  return names.find((n) => gpuCapable(n)) ?? names[0] ?? null;
}

function fromWebView(gpu: string): HardwareProbe {
  const nav = typeof navigator === "undefined" ? undefined : (navigator as Navigator & { deviceMemory?: number });
  return hardwareProbe(nav?.hardwareConcurrency, nav?.deviceMemory, gpu);
}

/** Resolves to this window's probe; `webViewGpu` is the web view's own GPU name, used outside the desktop shell. */
export function loadHardwareProbe(webViewGpu: string): Promise<HardwareProbe> {
  taken ??= getHardwareInfo().then(
    (info: HardwareInfo | null) =>
      info ? hardwareProbe(info.cores, info.memGB, chosenGpu(info.gpus)) : fromWebView(webViewGpu),
    (error: unknown) => {
      log.warn("hardware probe failed:", error);
      return fromWebView(webViewGpu);
    },
  );
  return taken;
}

/** Forgets the probe; for tests. */
export function resetHardwareProbe(): void {
  taken = null;
}
