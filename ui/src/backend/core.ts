// The backend module's own access to the bridge. Only files of this folder call `call`; everything else
// uses the typed functions they export.
import { invoke, isDesktop } from "../ipc/bridge";
import type { Commands } from "./generated/commands";

/** A failure of `transcribe` and the live commands. */
export interface CommandError {
  code: string;
  message: string;
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
/** What the command answers; `unknown` where the core's table leaves it open, and the caller names the shape. */
export type CommandReply<C extends CommandName> = Commands[C]["reply"];
/**
 * Arguments built elsewhere and sent whole, which no object literal checks key by key: each key the command does not
 * read (one renamed in the core, say) becomes `never`, so assigning the arguments to this type names it.
 */
export type SentWhole<C extends CommandName, A> = { [K in keyof A]: K extends keyof CommandArgs<C> ? A[K] : never };
// The arguments may be left out when the command reads none or only optional ones.
type ArgsParameter<C extends CommandName> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

/** Calls a core command with its arguments under the keys its table declares (generated/commands.ts). */
export function call<C extends CommandName>(cmd: C, ...args: ArgsParameter<C>): Promise<CommandReply<C>> {
  return invoke<CommandReply<C>>(cmd, args[0]);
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
