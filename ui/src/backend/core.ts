// The backend module's own access to the bridge. Only files of this folder call `call`; everything else
// uses the typed functions they export.
import { invoke, isDesktop } from "../ipc/bridge";

/** A failure of `transcribe` and the live commands. */
export interface CommandError {
  code: string;
  message: string;
}

/** Calls a core command with its arguments under their exact keys. */
export function call<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return invoke<T>(cmd, args);
}

/** True when the page runs inside the desktop shell, false in a plain browser. */
export function isDesktopShell(): boolean {
  return isDesktop();
}

const hasMessage = (error: unknown): error is { message: string } =>
  typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string";

/** A failure as text: a text stays itself, a record gives its `message`, anything else its text form. */
export function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (hasMessage(error)) return error.message;
  return String(error);
}

/** A failure as text for the user: text, a record's `message`, or the area's fixed fallback. */
export function errorText(error: unknown, fallback: string): string {
  if (typeof error === "string") return error;
  if (hasMessage(error)) return error.message;
  return fallback;
}
