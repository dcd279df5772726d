// File names of exported transcripts.
import { EXPORT_EXTENSIONS, type ExportFormat } from "./formats";

const UNSAFE_RUN = /[\\/:*?"<>|]+/g;
const UNSAFE_ONE = /[\\/:*?"<>|]/g;

/** First `n` characters, counted in code points so no character is cut in half. */
const firstChars = (text: string, n: number) => Array.from(text).slice(0, n).join("");

/**
 * A title made safe as a file name: characters that file systems refuse become "_" (each run as one, or each
 * character on its own), cut to 80 characters; "transcript" when nothing is left.
 */
export function safeTitle(title: string, each: "run" | "character" = "run"): string {
  const replaced = (title || "transcript").replace(each === "run" ? UNSAFE_RUN : UNSAFE_ONE, "_");
  return firstChars(replaced, 80) || "transcript";
}

/** The file name of a saved transcript exported from the Transcript view. */
export const transcriptFileName = (title: string, format: ExportFormat): string =>
  `${safeTitle(title)}.${EXPORT_EXTENSIONS[format]}`;

/** The file name of a file job's export: the media file's name without its last extension. */
export function mediaFileName(path: string | null, format: ExportFormat): string {
  const name = path === null ? "transcript" : withoutExtension(baseName(path));
  return `${name}.${EXPORT_EXTENSIONS[format]}`;
}

/** The part of a path after its last slash or backslash. */
export const baseName = (path: string): string =>
  path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

/** A name without its last extension. */
export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}
