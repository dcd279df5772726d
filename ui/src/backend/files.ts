// Files, folders, logs and the system's file dialogs, as the core offers them.
import { open } from "../ipc/dialog";
import { call } from "./core";

export const getLogs = () => call<string>("get_logs");
export const isCrashedRecently = () => call<boolean>("is_crashed_recently");
export const renameCrashFile = () => call<null>("rename_crash_file");
export const cleanupTempChunk = (path: string) => call<null>("cleanup_temp_chunk", { path });
export const openPath = (path: string) => call<null>("open_path", { path });
export const globFiles = (folder: string, patterns: string[], recursive: boolean) =>
  call<string[]>("glob_files", { folder, patterns, recursive });
export const showLogPath = () => call<null>("show_log_path");
export const showTempPath = () => call<null>("show_temp_path");
/** Moves a file, creating the destination's folders; copies and deletes when a rename is not possible. */
export const moveFile = (src: string, dst: string) => call<null>("move_file", { src, dst });
/** The system's open dialog for audio and video; null when cancelled. */
export const pickAudioFile = () => call<string | null>("pick_audio_file");
/** The system's save dialog proposing `defaultName`, then writes `content` to the chosen file. */
export const saveTextFile = (defaultName: string, content: string) =>
  call<string | boolean | null>("save_text_file", { req: { defaultName, content } });

/** The system's folder dialog; the chosen folder, or null when cancelled. */
export const pickFolder = (title: string) => open({ directory: true, multiple: false, title });
