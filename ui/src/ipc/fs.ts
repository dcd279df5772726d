// The file-system plug-in. Paths are absolute, "file://" URLs, or relative to `baseDir`.
import { invoke } from "./bridge";
import { fromBase64, toBase64 } from "./bytes";
import { Resource } from "./resource";

/** Base directories a relative path may be resolved against (the framework's numbering). */
export const BaseDirectory = {
  Cache: 2,
  Config: 3,
  Data: 4,
  LocalData: 5,
  Document: 6,
  Temp: 12,
  AppConfig: 13,
  AppData: 14,
  AppLocalData: 15,
  AppCache: 16,
  AppLog: 17,
  Home: 21,
} as const;
export type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

export interface BaseOptions {
  baseDir?: BaseDirectory;
}
export interface WriteFileOptions extends BaseOptions {
  /** Add to the end instead of replacing the content. */
  append?: boolean;
  /** Create the file when missing (default true). */
  create?: boolean;
  /** Fail when the file exists. */
  createNew?: boolean;
  /** Permission bits of a file this call creates, e.g. 0o600. */
  mode?: number;
}
export interface MkdirOptions extends BaseOptions {
  recursive?: boolean;
  mode?: number;
}
export interface RemoveOptions extends BaseOptions {
  recursive?: boolean;
}
export interface RenameOptions {
  oldPathBaseDir?: BaseDirectory;
  newPathBaseDir?: BaseDirectory;
}
export interface CopyFileOptions {
  fromPathBaseDir?: BaseDirectory;
  toPathBaseDir?: BaseDirectory;
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: Date | null;
  atime: Date | null;
  birthtime: Date | null;
  readonly: boolean;
  dev: number;
  ino: number;
  mode: number;
  nlink: number;
  uid: number;
  gid: number;
  rdev: number;
  blksize: number;
  blocks: number;
}

type Path = string | URL;
const text = (path: Path) => (path instanceof URL ? path.toString() : path);

export async function readFile(path: Path, options?: BaseOptions): Promise<Uint8Array> {
  return fromBase64(await invoke<string>("plugin:fs|read_file", { path: text(path), options }));
}

/** Invalid UTF-8 arrives as U+FFFD. */
export function readTextFile(path: Path, options?: BaseOptions): Promise<string> {
  return invoke<string>("plugin:fs|read_text_file", { path: text(path), options });
}

/** Lines without their line breaks; leaving the loop early closes the file. */
export async function readTextFileLines(path: Path, options?: BaseOptions): Promise<AsyncIterableIterator<string>> {
  const file = new Resource(await invoke<number>("plugin:fs|read_text_file_lines", { path: text(path), options }));
  let done = false;
  const iterator: AsyncIterableIterator<string> = {
    async next(): Promise<IteratorResult<string>> {
      if (done) return { done: true, value: undefined };
      const [line, end] = await invoke<[string | null, boolean]>("plugin:fs|read_text_file_lines_next", {
        rid: file.rid,
      });
      if (end || line === null) {
        done = true; // the core closed it
        return { done: true, value: undefined };
      }
      return { done: false, value: line };
    },
    async return(): Promise<IteratorResult<string>> {
      if (!done) {
        done = true;
        await file.close();
      }
      return { done: true, value: undefined };
    },
    [Symbol.asyncIterator]() {
      return iterator;
    },
  };
  return iterator;
}

export async function writeFile(path: Path, data: Uint8Array, options?: WriteFileOptions): Promise<void> {
  await invoke("plugin:fs|write_file", { path: text(path), data: toBase64(data), options });
}

export async function writeTextFile(path: Path, data: string, options?: WriteFileOptions): Promise<void> {
  await invoke("plugin:fs|write_text_file", { path: text(path), data, options });
}

/** A file opened for writing, emptied first. */
export class FileHandle extends Resource {
  /** Returns the number of bytes written. */
  write(data: Uint8Array): Promise<number> {
    return invoke<number>("plugin:fs|write", { rid: this.rid, data: toBase64(data) });
  }
  async truncate(len?: number): Promise<void> {
    await invoke("plugin:fs|ftruncate", { rid: this.rid, len });
  }
}

export async function create(path: Path, options?: BaseOptions): Promise<FileHandle> {
  return new FileHandle(await invoke<number>("plugin:fs|create", { path: text(path), options }));
}

export async function truncate(path: Path, len?: number, options?: BaseOptions): Promise<void> {
  await invoke("plugin:fs|truncate", { path: text(path), len, options });
}

export function exists(path: Path, options?: BaseOptions): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", { path: text(path), options });
}

type RawFileInfo = Omit<FileInfo, "mtime" | "atime" | "birthtime"> & {
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
};
const date = (ms: number | null) => (ms === null ? null : new Date(ms));

/** Follows symbolic links. */
export async function stat(path: Path, options?: BaseOptions): Promise<FileInfo> {
  const raw = await invoke<RawFileInfo>("plugin:fs|stat", { path: text(path), options });
  return { ...raw, mtime: date(raw.mtime), atime: date(raw.atime), birthtime: date(raw.birthtime) };
}

export function readDir(path: Path, options?: BaseOptions): Promise<DirEntry[]> {
  return invoke<DirEntry[]>("plugin:fs|read_dir", { path: text(path), options });
}

export async function mkdir(path: Path, options?: MkdirOptions): Promise<void> {
  await invoke("plugin:fs|mkdir", { path: text(path), options });
}

/** A link is removed itself; a folder with content needs `recursive`. */
export async function remove(path: Path, options?: RemoveOptions): Promise<void> {
  await invoke("plugin:fs|remove", { path: text(path), options });
}

export async function rename(oldPath: Path, newPath: Path, options?: RenameOptions): Promise<void> {
  await invoke("plugin:fs|rename", { oldPath: text(oldPath), newPath: text(newPath), options });
}

/** Replaces an existing destination. */
export async function copyFile(fromPath: Path, toPath: Path, options?: CopyFileOptions): Promise<void> {
  await invoke("plugin:fs|copy_file", { fromPath: text(fromPath), toPath: text(toPath), options });
}
