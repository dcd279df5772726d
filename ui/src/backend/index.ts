// The front end's one gateway to the native core: a typed function per core command and the flows built on
// them. Screens, the shell and the flows import from here; only this folder names core commands.
export { type CommandError, errorText, isDesktopShell, messageOf } from "./core";
export * from "./account";
export * from "./app";
export * from "./audio";
export * from "./devices";
export * from "./diarization";
export * from "./downloads";
export * from "./engines";
export * from "./events";
export * from "./files";
export * from "./folders";
export * from "./history";
export * from "./hotkeys";
export * from "./keyboard";
export * from "./live";
export * from "./models";
export * from "./paths";
export * from "./sessionFiles";
export * from "./sidecar";
export * from "./summaries";
export * from "./translation";
export * from "./updates";
export * from "./gpu";
export * from "./hardware";
export * from "./transcribeFile";
export { setSpeakerStep, type SpeakerStepOptions } from "./speakerStep";
export {
  diarizeSavedLines,
  downloadDiarizeModel,
  ensureBackgroundModels,
  listDiarizeModels,
  VAD_MODEL,
  type DiarizeModelInfo,
} from "../speakers";
