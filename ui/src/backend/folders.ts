// A folder's entries, a file's size and time, and a text file written, through the file-system plug-in: for
// flows that look after a folder of the user's own.
import { readDir, stat, writeTextFile } from "../ipc/fs";

export interface FolderEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
}

/** The entries of the folder itself, not of its sub-folders. */
export async function listFolder(path: string): Promise<FolderEntry[]> {
  return (await readDir(path)).map((e) => ({ name: e.name, isFile: e.isFile, isDirectory: e.isDirectory }));
}

/** Size in bytes and modification time in milliseconds (0 when unknown). */
export async function fileDetails(path: string): Promise<{ size: number; modifiedMs: number }> {
  const info = await stat(path);
  const modified = info.mtime?.getTime() ?? 0;
  return { size: info.size, modifiedMs: Number.isFinite(modified) ? modified : 0 };
}

/** Creates or replaces the file with the text. */
export const writeText = (path: string, text: string): Promise<void> => writeTextFile(path, text);
