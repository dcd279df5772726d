// The update section's states and the texts they show.
import type { UpdateOffer } from "../../../backend";

export type UpdateState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "current" }
  | { kind: "available"; offer: UpdateOffer }
  | { kind: "downloading"; received: number; total: number | null }
  | { kind: "installing" }
  | { kind: "error"; message: string };

export const CHECK_FAILED = "Could not check for updates.";
/** Release notes show at most this many characters. */
export const NOTES_LIMIT = 400;

/** Bytes for the progress line: "1023 B", "2 KB", "5.1 MB". */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(0)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function statusText(state: UpdateState): string {
  switch (state.kind) {
    case "idle":
      return "Updates are verified before they install";
    case "checking":
      return "Checking for updates…";
    case "current":
      return "You are on the latest version";
    case "available":
      return `Version ${state.offer.version} is available`;
    case "downloading":
      return state.total === null
        ? `Downloading ${formatBytes(state.received)}`
        : `Downloading ${formatBytes(state.received)} of ${formatBytes(state.total)}`;
    case "installing":
      return "Installing. The app will restart.";
    case "error":
      return state.message;
  }
}

/** How full the download bar is, in percent; full while the size is unknown. */
export function progressPercent(received: number, total: number | null): number {
  if (total === null || total <= 0) return 100;
  return Math.min(100, (received / total) * 100);
}
