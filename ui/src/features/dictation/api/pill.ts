// What the pill shows for each dictation and rewrite state, and where it sits on its monitor.
import type { FrontEvents } from "../../../backend";
import type { Monitor } from "../../../ipc/window";

export type PillKind = "idle" | "listening" | "working" | "error";

export interface Pill {
  kind: PillKind;
  label: string;
}

export const IDLE_PILL: Pill = { kind: "idle", label: "" };
/** How long a rewrite's error stays up. */
export const PILL_ERROR_MS = 2600;
export const PILL_WIDTH = 340;
export const PILL_HEIGHT = 72;
/** Between the pill's bottom edge and the monitor's, in logical units. */
export const PILL_MARGIN = 48;

export function pillForDictation({ state }: FrontEvents["dictation:state"]): Pill {
  return state === "listening" ? { kind: "listening", label: "Listening" } : IDLE_PILL;
}

export function pillForRewrite({ state, message }: FrontEvents["rewrite:state"]): Pill {
  switch (state) {
    case "listening":
      return { kind: "listening", label: "Rewrite — listening" };
    case "working":
      return { kind: "working", label: "Rewriting…" };
    case "error":
      return { kind: "error", label: message || "Rewrite failed" };
    default:
      return IDLE_PILL;
  }
}

/** The window's top-left corner in logical units: centred, its bottom edge 48 units above the monitor's. */
export function pillPosition(monitor: Monitor): { x: number; y: number } {
  const scale = monitor.scaleFactor || 1;
  const left = monitor.position.x / scale;
  const top = monitor.position.y / scale;
  const width = monitor.size.width / scale;
  const height = monitor.size.height / scale;
  return { x: left + (width - PILL_WIDTH) / 2, y: top + height - PILL_HEIGHT - PILL_MARGIN };
}
