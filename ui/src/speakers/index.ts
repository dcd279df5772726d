// Speaker detection, the voice-activity model and the web view's GPU name, as the backend module offers them.
// Loading this folder also installs the file job's speaker step.
export {
  DIARIZE_MODELS,
  VAD_MODEL,
  embeddingKey,
  segmentationKey,
  type DiarizeKind,
  type DiarizeModel,
  type DiarizeModelInfo,
} from "./catalog";
export { cleanRendererName, webviewGpuName } from "./gpu";
export { chooseInstalledModels, downloadDiarizeModel, listDiarizeModels, type ChosenModels } from "./models";
export { speakerByOverlap } from "./overlap";
export {
  diarizeSavedLines,
  fileJobSpeakerStep,
  type SavedLineSpeakers,
  type SpeakerLabel,
  type SpeakerSettings,
  type SpeakersEvent,
} from "./steps";
export { ensureBackgroundModels } from "./vad";
