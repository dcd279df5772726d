// Remembered voices: recognition after diarization, remembering a named speaker, the list and its deletion.
export { MATCH_THRESHOLD, matchSpeakers, similarity } from "./similarity";
export {
  aliasRunKey,
  createVoiceMemory,
  deleteProfile,
  listProfiles,
  recogniseVoices,
  rememberVoice,
  type VoiceMemory,
  type VoiceProfile,
} from "./voiceMemory";
