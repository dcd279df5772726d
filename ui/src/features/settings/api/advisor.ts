// Which Whisper model suits this computer, from its logical processors and its GPU's name.

export interface HardwareProbe {
  cores: number;
  memGB: number | null;
  gpu: string | null;
}

export interface Advice {
  id: string;
  name: string;
  reason: string;
}

export const ADVISOR_DISMISSED_KEY = "orlavinth.advisor.dismissed.v1";

/** A probe from raw figures: no (or zero) processor count counts as 4. */
export function hardwareProbe(cores: unknown, memGB: unknown, gpu: string | null | undefined): HardwareProbe {
  const n = typeof cores === "number" && Number.isFinite(cores) && cores > 0 ? Math.floor(cores) : 4;
  const mem = typeof memGB === "number" && Number.isFinite(memGB) ? memGB : null;
  const name = typeof gpu === "string" && gpu.trim() !== "" ? gpu.trim() : null;
  return { cores: n, memGB: mem, gpu: name };
}

/** Whether a GPU by this name runs the large Whisper models in real time. */
export function gpuCapable(name: string | null): boolean {
  if (name === null) return false;
  const g = name.toLowerCase();
  const has = (s: string) => g.includes(s);
  if (has("basic render") || has("swiftshader") || has("llvmpipe")) return false;
  if (has("intel") && !has("arc")) return false;
  if ((has("radeon(tm) graphics") || has("radeon graphics")) && !has("rx") && !has("xt")) return false;
  if (["nvidia", "geforce", "rtx", "gtx", "quadro", "arc", "radeon"].some(has)) return true;
  return /rx ?\d/.test(g);
}

export function advise(probe: HardwareProbe): Advice {
  const { cores } = probe;
  if (gpuCapable(probe.gpu)) {
    return { id: "whisper-turbo", name: "Whisper Turbo", reason: "Your GPU handles Large v3 Turbo in real time ✓" };
  }
  if (cores >= 12) {
    return {
      id: "whisper-small",
      name: "Whisper Small",
      reason: `${cores} CPU cores keep Small comfortably real-time ✓`,
    };
  }
  if (cores >= 6) {
    return {
      id: "whisper-base",
      name: "Whisper Base",
      reason: `${cores} CPU cores run Base in real time ✓ — bigger models are fine for the File tab`,
    };
  }
  return {
    id: "whisper-tiny",
    name: "Whisper Tiny",
    reason: `${cores} CPU cores — Tiny keeps live transcription smooth; use larger models for files`,
  };
}

/** The card's third line. */
export function hardwareLine(probe: HardwareProbe): string {
  return `${probe.cores} cores · ${probe.gpu ?? "no GPU detected"}`;
}

export function advisorDismissed(storage: Storage | null = safeStorage()): boolean {
  try {
    return storage?.getItem(ADVISOR_DISMISSED_KEY) === "1";
  } catch {
    return false;
  }
}

export function dismissAdvisor(storage: Storage | null = safeStorage()): void {
  try {
    storage?.setItem(ADVISOR_DISMISSED_KEY, "1");
  } catch {
    // refused storage: the card is hidden for this showing only
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}
