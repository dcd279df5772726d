// Folders and paths the core names.
import { call } from "./core";

export interface SavePath {
  name: string;
  path: string;
}

export const getBuildFeatures = () => call<string[]>("get_build_features");
export const getSavePath = (srcPath: string, targetExt: string) =>
  call<SavePath>("get_save_path", { srcPath, targetExt });
/** A fresh path in today's temporary folder (or Documents) ending in "." and `ext`; nothing is created. */
export const getTempPath = (ext: string, inDocuments?: boolean, customPath?: string) =>
  call<string>("get_temp_path", { ext, inDocuments, customPath });
export const getPathDst = (src: string, suffix: string) => call<string>("get_path_dst", { src, suffix });
export const getModelsFolder = () => call<string>("get_models_folder");
export const getLogsFolder = () => call<string>("get_logs_folder");
export const getFfmpegPath = () => call<string>("get_ffmpeg_path");
export const getDefaultRecordingPath = () => call<string>("get_default_recording_path");
