// Text files written beside a capture session's audio, and the notes-vault export.
import { whisperCode } from "../i18n/languages";
import { mkdir, writeTextFile } from "../ipc/fs";
import { localStamp, log } from "../runtime";
import { markdownDocument, safeTitle } from "../exports";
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

/**
 * Writes a capture session's text beside its audio: one file in the spoken language and, when translated, one
 * in the target language. Resolves with the base path of the files, or null when writing failed.
 */
export async function exportLiveSessionFiles(record: TranscriptRecord, wavPath: string | null): Promise<string | null> {
  try {
    let base: string;
    if (wavPath && wavPath.toLowerCase().endsWith(".wav")) {
      base = wavPath.slice(0, -4);
    } else {
      const folder = await getDefaultRecordingPath();
      const kind = record.source === "record" ? "Recording" : "Live";
      base = `${folder}/${kind}_${localStamp(Date.parse(record.createdAt))}`;
      await makeFolder(folder);
    }
    const kept = record.segments.filter((s) => s.text.trim());
    if (kept.length === 0) return base;
    await writeTextFile(`${base}_${fileCode(record.language)}.txt`, kept.map((s) => s.text.trim()).join("\n") + "\n");
    if (record.targetLanguage && kept.some((s) => s.translation?.trim())) {
      const paired = kept.map((s) => {
        const translation = s.translation?.trim();
        return translation ? `${s.text.trim()}\n${translation}` : s.text.trim();
      });
      await writeTextFile(`${base}_${fileCode(record.targetLanguage)}.txt`, paired.join("\n\n") + "\n");
    }
    return base;
  } catch (error) {
    log.warn("could not export session files:", error);
    return null;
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
