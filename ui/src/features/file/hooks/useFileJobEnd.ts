// The end of a file job on the File screen: a job that saved a record gets the translations, speakers and summary
// found meanwhile merged into it and is opened; one that saved nothing gets its title and summary here.
import type { Dispatch, SetStateAction } from "react";
import { messageOf, updateRecord } from "../../../backend";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { summaryPrompt, titleFromSegments, type ChosenFile } from "../api/fileScreen";
import type { JobEnd, useFileJob } from "./useFileJob";
import type { useScreenSummary } from "./useScreenSummary";
import type { useTranslationLoop } from "./useTranslationLoop";

export function useFileJobEnd({
  desktop,
  job,
  loop,
  summary,
  setTab,
  setFile,
  setToast,
}: {
  desktop: boolean;
  job: ReturnType<typeof useFileJob>;
  loop: ReturnType<typeof useTranslationLoop>;
  summary: ReturnType<typeof useScreenSummary>;
  setTab: Dispatch<SetStateAction<"transcript" | "summary">>;
  setFile: Dispatch<SetStateAction<ChosenFile | null>>;
  setToast: Dispatch<SetStateAction<{ seconds: number } | null>>;
}) {
  const startSummary = (prompt: string) => {
    if (!desktop || job.latest.current.segments.length === 0) return;
    setTab("summary");
    summary.start(
      job.latest.current.segments.map((s) => s.text).join(" "),
      prompt,
      useAppPreferences.getState().summaryModel,
    );
  };

  async function onDone(end: JobEnd) {
    const seconds = Math.max(1, Math.round(end.seconds));
    if (!end.transcriptId) {
      const { segments } = job.latest.current;
      const u = useUiPreferences.getState();
      if (u.autoGenerateTitles) {
        const title = titleFromSegments(segments);
        if (title) setFile((f) => (f ? { ...f, title } : f));
      }
      if (u.autoSummarize && segments.length > 0) startSummary(summaryPrompt(u.summaryFormat));
      setToast({ seconds });
      return;
    }
    await finish(end.transcriptId);
  }

  async function finish(id: string) {
    const prefs = useAppPreferences.getState();
    try {
      if (prefs.translate) await loop.finished().catch(() => {});
      const { segments, speakerMap, speakerNames } = job.latest.current;
      const translations = loop.current.current;
      const numbers = Object.values(speakerMap);
      const highest = numbers.length > 0 ? Math.max(...numbers) : null;
      const screenSummary = summary.textRef.current.trim();
      // Merged into the record as stored when it is written, so a change made elsewhere meanwhile is kept.
      await updateRecord(id, (record) => {
        const source = segments.length > 0 ? segments : record.segments;
        const byId = new Map(record.segments.map((s) => [s.id, s]));
        const built = source.map((s) => {
          const saved = byId.get(s.id);
          return {
            id: s.id,
            start: s.start,
            end: s.end,
            text: s.text,
            translation: translations[s.id] ?? saved?.translation ?? null,
            speaker: speakerMap[s.id] ?? s.speaker ?? saved?.speaker ?? null,
          };
        });
        const summaryText = screenSummary || record.summary || null;
        return {
          ...record,
          translated: prefs.translate || built.some((s) => (s.translation ?? "").trim() !== ""),
          targetLanguage: prefs.translate ? prefs.target : record.targetLanguage,
          summarized: record.summarized || Boolean(summaryText),
          summary: summaryText,
          // Diarized only when speakers were found: a speaker step that failed labelled nothing.
          diarized: record.diarized || highest !== null,
          speakerCount: highest ?? record.speakerCount,
          speakerNames: { ...(record.speakerNames ?? {}), ...speakerNames },
          segments: built,
        };
      });
    } catch (failure) {
      job.setError(messageOf(failure));
    }
    prefs.setActiveTranscriptId(id);
    prefs.setScreen("transcript");
  }

  return { startSummary, onDone };
}
