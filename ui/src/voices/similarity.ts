// Comparing speaker embeddings with remembered voices.
import type { VoiceProfile } from "../history/records";

export const MATCH_THRESHOLD = 0.6;

/** Cosine similarity; 0 when the first is empty, the lengths differ, or either has no magnitude. */
export function similarity(a: readonly number[], b: readonly number[]): number {
  if (a.length === 0 || a.length !== b.length) return 0;
  let dot = 0;
  let aa = 0;
  let bb = 0;
  for (let i = 0; i < a.length; i++) {
    dot += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  if (aa === 0 || bb === 0) return 0;
  return dot / (Math.sqrt(aa) * Math.sqrt(bb));
}

/**
 * Names speakers after remembered voices of the same embedding model: the closest pairs at or above the
 * threshold first, each speaker and each profile used at most once. Speakers are numbered from 1.
 */
export function matchSpeakers(
  embeddings: ReadonlyMap<number, readonly number[]>,
  profiles: readonly VoiceProfile[],
  embModel: string,
): Record<number, string> {
  const candidates = profiles.filter((p) => p.embModel === embModel);
  const pairs: { speaker: number; profile: VoiceProfile; score: number }[] = [];
  for (const [speaker, embedding] of embeddings) {
    for (const profile of candidates) {
      const score = similarity(embedding, profile.embedding);
      if (score >= MATCH_THRESHOLD) pairs.push({ speaker, profile, score });
    }
  }
  // A stable sort: equal scores keep the order in which they were made.
  pairs.sort((x, y) => y.score - x.score);
  const names: Record<number, string> = {};
  const usedProfiles = new Set<string>();
  for (const { speaker, profile } of pairs) {
    if (Object.hasOwn(names, speaker) || usedProfiles.has(profile.id)) continue;
    names[speaker] = profile.name;
    usedProfiles.add(profile.id);
  }
  return names;
}
