// Folders and paths the core names.
import { call } from "./core";

export interface SavePath {
  name: string;
  path: string;
}

export const getBuildFeatures = () => call("get_build_features") as Promise<string[]>;
export const getSavePath = (srcPath: string, targetExt: string) =>
  call("get_save_path", { srcPath, targetExt }) as Promise<SavePath>;
/** A fresh path in today's temporary folder (or Documents) ending in "." and `ext`; nothing is created. */
export const getTempPath = (ext: string, inDocuments?: boolean, customPath?: string) =>
  call("get_temp_path", { ext, inDocuments, customPath });
export const getPathDst = (src: string, suffix: string) => call("get_path_dst", { src, suffix });
export const getModelsFolder = () => call("get_models_folder");
export const getLogsFolder = () => call("get_logs_folder");
export const getFfmpegPath = () => call("get_ffmpeg_path");
export const getDefaultRecordingPath = () => call("get_default_recording_path");
