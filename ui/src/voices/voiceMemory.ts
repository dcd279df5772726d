// Remembered voices: recognising known speakers after diarization, and remembering a voice when the user
// names a speaker. Embeddings of this run's diarizations are kept in memory by run key; a speaker detected in
// an earlier run or another window cannot be remembered. Nothing here fails its caller.
import { deleteVoiceProfile, listVoiceProfiles, putVoiceProfile } from "../history/database";
import type { VoiceProfile } from "../history/records";
import { speakerEmbeddings, type SpeakerSpan } from "../backend/diarization";
import { isoNow, log, now, randomBase36 } from "../runtime";
import { useUiPreferences } from "../stores/uiPreferences";
import { matchSpeakers } from "./similarity";

export type { VoiceProfile } from "../history/records";

interface CacheEntry {
  embModel: string;
  /** Speaker number (from 1) to embedding. */
  bySpeaker: Map<number, number[]>;
}

export interface VoiceMemoryOptions {
  /** The `voiceProfiles` setting. */
  enabled?: () => boolean;
}

export interface VoiceMemory {
  /** Speaker number (from 1) to remembered name, for the speakers of one diarization run. */
  recognise: (
    runKey: string,
    audioPath: string,
    spans: SpeakerSpan[],
    embModel: string,
    device: string,
  ) => Promise<Record<number, string>>;
  /** Makes `newKey` refer to the cached embeddings of `existingKey`, when it has any. */
  alias: (newKey: string, existingKey: string) => void;
  remember: (runKey: string, speaker: number, name: string) => Promise<void>;
  list: () => Promise<VoiceProfile[]>;
  remove: (id: string) => Promise<void>;
}

/** "voice-", the time in milliseconds, "-" and 6 random base-36 characters. */
const newVoiceId = () => `voice-${now()}-${randomBase36(6)}`;

export function createVoiceMemory({
  enabled = () => useUiPreferences.getState().voiceProfiles,
}: VoiceMemoryOptions = {}): VoiceMemory {
  const cache = new Map<string, CacheEntry>();

  return {
    async recognise(runKey, audioPath, spans, embModel, device) {
      if (!enabled()) return {};
      try {
        const answer = await speakerEmbeddings(audioPath, spans, embModel, device);
        if (answer.length === 0) return {};
        const entry: CacheEntry = {
          embModel,
          bySpeaker: new Map(answer.map((e) => [e.speaker + 1, e.embedding])),
        };
        cache.set(runKey, entry);
        return matchSpeakers(entry.bySpeaker, await listVoiceProfiles(), embModel);
      } catch (error) {
        log.warn("voice recognition skipped:", error);
        return {};
      }
    },

    alias(newKey, existingKey) {
      const entry = cache.get(existingKey);
      if (entry) cache.set(newKey, entry);
    },

    async remember(runKey, speaker, name) {
      const trimmed = name.trim();
      if (trimmed === "" || !enabled()) return;
      const entry = cache.get(runKey);
      const embedding = entry?.bySpeaker.get(speaker);
      if (!entry || !embedding) return;
      try {
        const wanted = trimmed.toLowerCase();
        const existing = (await listVoiceProfiles()).find((p) => p.name.trim().toLowerCase() === wanted);
        const stamp = isoNow();
        await putVoiceProfile(
          existing
            ? { ...existing, name: trimmed, embedding, embModel: entry.embModel, updatedAt: stamp }
            : {
                id: newVoiceId(),
                name: trimmed,
                embedding,
                embModel: entry.embModel,
                createdAt: stamp,
                updatedAt: stamp,
              },
        );
      } catch (error) {
        log.warn("could not remember speaker voice:", error);
      }
    },

    list: listVoiceProfiles,
    remove: deleteVoiceProfile,
  };
}

/** This window's remembered voices. */
export const {
  recognise: recogniseVoices,
  alias: aliasRunKey,
  remember: rememberVoice,
  list: listProfiles,
  remove: deleteProfile,
} = createVoiceMemory();
