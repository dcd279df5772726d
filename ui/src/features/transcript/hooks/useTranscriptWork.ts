// The long jobs on a transcript: its summary and the translation of every segment, each written into the record
// shown and, as it is written, the one stored.
import { useState, type RefObject } from "react";
import { messageOf, summarizeTranscript, translateText, updateRecord, type TranscriptRecord } from "../../../backend";
import { AUTO_DETECT, googleCode } from "../../../i18n/languages";
import { useAppPreferences } from "../../../stores/appPreferences";

export function useTranscriptWork(
  record: TranscriptRecord | null,
  show: (recordId: string, change: (r: TranscriptRecord) => TranscriptRecord) => void,
  setActionError: (error: string | null) => void,
  mounted: RefObject<boolean>,
) {
  const target = useAppPreferences((s) => s.target);
  const provider = useAppPreferences((s) => s.provider);
  const summaryModel = useAppPreferences((s) => s.summaryModel);
  const [summarizing, setSummarizing] = useState(false);
  const [translating, setTranslating] = useState<number | null>(null);

  const summarise = (prompt: string, clearError: boolean) => {
    if (!record || summarizing) return;
    if (clearError) setActionError(null);
    setSummarizing(true);
    summarizeTranscript(record.id, summaryModel, prompt)
      .then(
        (stored) =>
          mounted.current && show(stored.id, (r) => ({ ...r, summarized: stored.summarized, summary: stored.summary })),
      )
      .catch((failure: unknown) => mounted.current && setActionError(`Could not summarize: ${messageOf(failure)}`))
      .finally(() => mounted.current && setSummarizing(false));
  };

  const translateAll = async () => {
    if (!record || translating !== null) return;
    setTranslating(0);
    setActionError(null);
    const start = record;
    const from = googleCode(start.language ?? AUTO_DETECT);
    const to = googleCode(target);
    const segs = start.segments;
    // Only the translations of this run go in, into segments still without one (a translation typed meanwhile
    // stays), with the target; the rest of the record is taken as it is when written.
    const found = new Map<string, string>();
    const withFound = (r: TranscriptRecord): TranscriptRecord => ({
      ...r,
      segments: r.segments.map((s) => {
        const translation = found.get(s.id);
        return translation !== undefined && !s.translation?.trim() ? { ...s, translation } : s;
      }),
      translated: true,
      targetLanguage: target,
    });
    try {
      for (let i = 0; i < segs.length; i++) {
        const s = segs[i];
        if (s.text.trim() && !s.translation?.trim()) {
          found.set(s.id, await translateText(s.text, from, to, provider));
          if (mounted.current) show(start.id, withFound);
        }
        if (mounted.current) setTranslating((i + 1) / segs.length);
      }
      await updateRecord(start.id, withFound);
      if (mounted.current) show(start.id, withFound);
    } catch (failure) {
      if (mounted.current) setActionError(`Could not translate: ${messageOf(failure)}`);
    } finally {
      if (mounted.current) setTranslating(null);
    }
  };

  return { summarizing, translating, summarise, translateAll };
}
