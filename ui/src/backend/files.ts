// Files, folders, logs and the system's file dialogs, as the core offers them.
import { open } from "../ipc/dialog";
import { call } from "./core";

export const getLogs = () => call("get_logs");
export const isCrashedRecently = () => call("is_crashed_recently");
export const renameCrashFile = () => call("rename_crash_file");
export const cleanupTempChunk = (path: string) => call("cleanup_temp_chunk", { path });
export const openPath = (path: string) => call("open_path", { path });
export const globFiles = (folder: string, patterns: string[], recursive: boolean) =>
  call("glob_files", { folder, patterns, recursive });
export const showLogPath = () => call("show_log_path");
export const showTempPath = () => call("show_temp_path");
/** Moves a file, creating the destination's folders; copies and deletes when a rename is not possible. */
export const moveFile = (src: string, dst: string) => call("move_file", { src, dst });
/** The system's open dialog for audio and video; null when cancelled. */
export const pickAudioFile = () => call("pick_audio_file") as Promise<string | null>;
/** The system's save dialog proposing `defaultName`, then writes `content` to the chosen file. */
export const saveTextFile = (defaultName: string, content: string) =>
  call("save_text_file", { req: { defaultName, content } });

/** The system's folder dialog; the chosen folder, or null when cancelled. */
export const pickFolder = (title: string) => open({ directory: true, multiple: false, title });
