// Text files beside a capture session's audio or a transcript History could not take; the notes-vault export.
import { whisperCode } from "../i18n/languages";
import { mkdir, writeTextFile } from "../ipc/fs";
import { localStamp, log } from "../runtime";
import { markdownDocument, safeTitle } from "../exports";
import { messageOf } from "./core";
import type { TranscriptRecord } from "./history";
import { getDefaultRecordingPath } from "./paths";

const makeFolder = async (path: string) => {
  try {
    await mkdir(path, { recursive: true });
  } catch {
    // the write that follows reports a folder that is really missing
  }
};

/** Writes the transcript as a Markdown note into the vault's "Orlavinth" folder; resolves with its path. */
export async function exportToObsidian(record: TranscriptRecord, vault: string): Promise<string> {
  const content = markdownDocument({
    title: record.title || "Transcript",
    createdAt: record.createdAt,
    language: record.language,
    summary: record.summary,
    segments: record.segments,
    speakerNames: record.speakerNames,
  });
  const folder = `${vault.replace(/[\\/]+$/, "")}/Orlavinth`;
  await makeFolder(folder);
  const path = `${folder}/${safeTitle(record.title, "character")}.md`;
  await writeTextFile(path, content);
  return path;
}

/** The code a session's text file is named by: the language's recognition code, "en" when automatic. */
function fileCode(language: string | null | undefined): string {
  const code = language ? whisperCode(language) : "auto";
  return code === "auto" ? "en" : code;
}

/** The sources whose text files, without media to stand beside, are named by their kind in the recording folder. */
const KIND_NAMES: Partial<Record<TranscriptRecord["source"], string>> = {
  record: "Recording",
  live: "Live",
  dictation: "Dictation",
};

/**
 * The path prefix of a transcript's text files: its media's path without the extension, so they stand beside it;
 * else, and for a link's download (which lives in the temporary folder, emptied on a later day), the recording
 * folder with the kind or the title and the time of the transcript.
 */
async function textBase(record: TranscriptRecord, mediaPath: string | null): Promise<string> {
  if (mediaPath && record.source !== "link") return mediaPath.replace(/\.[^./\\]*$/, "");
  const folder = await getDefaultRecordingPath();
  await makeFolder(folder);
  const name = KIND_NAMES[record.source] ?? safeTitle(record.title);
  return `${folder}/${name}_${localStamp(Date.parse(record.createdAt))}`;
}

/**
 * Writes the transcript's text: one file in the spoken language and, when translated, one in the target language.
 * Resolves with the base path of the files and the first file's path (null when there is no text to write).
 */
async function writeTranscriptText(
  record: TranscriptRecord,
  mediaPath: string | null,
): Promise<{ base: string; file: string | null }> {
  const base = await textBase(record, mediaPath);
  const kept = record.segments.filter((s) => s.text.trim());
  if (kept.length === 0) return { base, file: null };
  const file = `${base}_${fileCode(record.language)}.txt`;
  await writeTextFile(file, kept.map((s) => s.text.trim()).join("\n") + "\n");
  if (record.targetLanguage && kept.some((s) => s.translation?.trim())) {
    const paired = kept.map((s) => {
      const translation = s.translation?.trim();
      return translation ? `${s.text.trim()}\n${translation}` : s.text.trim();
    });
    await writeTextFile(`${base}_${fileCode(record.targetLanguage)}.txt`, paired.join("\n\n") + "\n");
  }
  return { base, file };
}

/**
 * Writes a capture session's text beside its audio: one file in the spoken language and, when translated, one
 * in the target language. Resolves with the base path of the files, or null when writing failed.
 */
export async function exportLiveSessionFiles(record: TranscriptRecord, wavPath: string | null): Promise<string | null> {
  try {
    return (await writeTranscriptText(record, wavPath)).base;
  } catch (error) {
    log.warn("could not export session files:", error);
    return null;
  }
}

export const NOT_SAVED = "The transcript could not be saved to History";

/**
 * A new transcript that History could not take: its text is written beside its media (or into the recording
 * folder), where the user can get it. Resolves with what to tell the user and the base path of the files (null
 * when none could be written).
 */
export async function keepUnsavedTranscript(
  record: TranscriptRecord,
  failure: unknown,
): Promise<{ message: string; base: string | null }> {
  const why = `${NOT_SAVED}: ${messageOf(failure).replace(/[\s.]+$/, "")}.`;
  try {
    const { base, file } = await writeTranscriptText(record, record.mediaPath);
    return { message: file ? `${why} Its text is kept in ${file}` : why, base };
  } catch (error) {
    log.warn("could not keep the transcript's text:", error);
    return { message: `${why} Its text could not be written to a file either: ${messageOf(error)}`, base: null };
  }
}

/** Writes the session's summary beside its other files; failures are only logged. */
export async function writeSessionSummaryFile(base: string, summary: string): Promise<void> {
  const text = summary.trim();
  if (!text) return;
  try {
    await writeTextFile(`${base}_summary.txt`, text + "\n");
  } catch (error) {
    log.warn("could not write summary file:", error);
  }
}
