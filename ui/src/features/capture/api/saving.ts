// A stopped session saved to History with its text files, as both paths save it, and its speakers renamed after.
import {
  emitEvent,
  exportLiveSessionFiles,
  keepUnsavedTranscript,
  saveTranscript,
  updateRecord,
  type TranscriptRecord,
} from "../../../backend";
import { isoNow, locale, log, now } from "../../../runtime";
import type { CaptureMode } from "../../../stores/liveTranscript";
import { rememberVoice } from "../../../voices";
import { sessionRecord, sessionTitle, type TakenSession } from "./session";
import { emitQuietly, live, prefs, session } from "./flowSupport";

/**
 * Saves a stopped session to History and writes its text files beside its audio; nothing without lines. When
 * History cannot take it, the files still keep its text and the user is told: in the banner while the screen
 * still holds the session (`shown`), else as a warning. Resolves with the record and the files' base path.
 */
export async function saveCaptureSession(
  mode: CaptureMode,
  audioPath: string | null,
  taken: TakenSession,
  shown = true,
): Promise<{ record: TranscriptRecord; base: string | null } | null> {
  if (taken.lines.length === 0) return null;
  const at = now();
  const p = prefs();
  const record = sessionRecord(taken, {
    id: `live-${at}`,
    createdAt: isoNow(),
    title: sessionTitle(mode, at, locale()),
    mode,
    mediaPath: audioPath,
    language: p.language,
    asrModel: p.model.id,
    translate: p.translate,
    target: p.target,
  });
  if (shown) live().setSavedTranscriptId(record.id);
  try {
    await saveTranscript(record);
  } catch (failure) {
    log.warn("could not save live session:", failure);
    const kept = await keepUnsavedTranscript(record, failure);
    if (shown) session.setState({ banner: kept.message });
    else emitQuietly(emitEvent("system:warning", { message: kept.message }));
    return { record, base: kept.base };
  }
  return { record, base: await exportLiveSessionFiles(record, audioPath) };
}

export const takeSession = (elapsedAtStop: number): TakenSession => {
  const l = live();
  return { lines: l.lines, elapsed: elapsedAtStop || l.elapsed, speakerNames: { ...l.speakerNames } };
};

/** Renames a speaker of the finished session, in the saved record and the remembered voices too. */
export async function renameSessionSpeaker(speaker: number, name: string): Promise<void> {
  const trimmed = name.trim();
  live().setSpeakerName(speaker, trimmed);
  const id = live().savedTranscriptId;
  if (!id) return;
  try {
    await updateRecord(id, (stored) => {
      const names = { ...(stored.speakerNames ?? {}) };
      if (trimmed === "") delete names[speaker];
      else names[speaker] = trimmed;
      return { ...stored, speakerNames: names };
    });
  } catch (error) {
    log.warn("could not persist speaker name:", error);
  }
  await rememberVoice(id, speaker, trimmed);
}
