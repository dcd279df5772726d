// What the Transcript view derives from a saved record: labels, the current segment, exports.
import type { TranscriptRecord, TranscriptSegment } from "../../../backend";
import type { ExportFormat } from "../../../catalogs/options";
import { exportLines, markdownDocument, transcriptFileName, wordDocument } from "../../../exports";
import { AUTO_DETECT } from "../../../i18n/languages";
import { guessLanguageOfLines } from "../../../i18n/script";

/** The transcript's length in seconds for the player; 1 when unknown. */
export const totalDuration = (r: TranscriptRecord | null): number =>
  r && Number.isFinite(r.durationSecs) && r.durationSecs > 0 ? r.durationSecs : 1;

export function sourceLabel(r: TranscriptRecord): string {
  if (!r.language || r.language === AUTO_DETECT) return guessLanguageOfLines(r.segments.map((s) => s.text));
  return r.language;
}

export const targetLabel = (r: TranscriptRecord): string => r.targetLanguage ?? "Chinese";

export const showsSpeakers = (r: Pick<TranscriptRecord, "diarized" | "speakerCount">): boolean =>
  r.diarized || (r.speakerCount ?? 1) > 1;

/** The last segment that starts at or before `seconds`; 0 when none does. */
export function segmentAt(segments: readonly TranscriptSegment[], seconds: number): number {
  let at = 0;
  for (let i = 0; i < segments.length; i++) if (segments[i].start <= seconds) at = i;
  return at;
}

/**
 * The transcript time at a play position. A position set from a start time gives that time back a hair short
 * (15 ÷ 22 × 22 < 15), which would show the row and the second before it; a microsecond more absorbs that.
 */
export const secondsAt = (position: number, duration: number): number => position * duration + 1e-6;

/**
 * The current segment once the play position has moved to `seconds`: the segment there, unless the current one
 * starts at the same time, so that of rows sharing a start the one the user chose stays current.
 */
export function followSegment(segments: readonly TranscriptSegment[], seconds: number, current: number): number {
  const at = segmentAt(segments, seconds);
  return segments[current]?.start === segments[at]?.start ? current : at;
}

/** The export of a saved transcript in `format`: its file name and content. */
export function exportTranscript(r: TranscriptRecord, format: ExportFormat): { name: string; content: string } {
  const segments = r.segments.map((s) => ({ ...s, speaker: s.speaker ?? undefined }));
  let content: string;
  if (format === "Markdown" || format === "Word") {
    const doc = {
      title: r.title || "Transcript",
      createdAt: r.createdAt,
      language: r.language,
      summary: r.summary,
      segments,
      speakerNames: r.speakerNames,
    };
    content = format === "Markdown" ? markdownDocument(doc) : wordDocument(doc);
  } else {
    content = exportLines(format, segments);
  }
  return { name: transcriptFileName(r.title, format), content };
}

/** The record with a speaker's name set, or removed when the trimmed name is empty. */
export function withSpeakerName(r: TranscriptRecord, speaker: number, name: string): TranscriptRecord {
  const names = { ...(r.speakerNames ?? {}) };
  const trimmed = name.trim();
  if (trimmed) names[speaker] = trimmed;
  else delete names[speaker];
  return { ...r, speakerNames: names };
}
