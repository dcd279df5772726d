// What the Transcript view does with the record it shows: loads it, follows the current segment as it plays, and
// edits, translates, summarises and exports it, each change applied to the record shown and to the one stored.
import { useEffect, useRef, useState } from "react";
import { messageOf, saveTextFile, updateRecord, type TranscriptRecord, type TranscriptSegment } from "../../../backend";
import type { ExportFormat } from "../../../catalogs/options";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { rememberVoice } from "../../../voices";
import {
  exportTranscript,
  followSegment,
  secondsAt,
  showsSpeakers,
  totalDuration,
  withSpeakerName,
} from "../api/transcript";
import { usePlayback } from "./usePlayback";
import { useTranscriptWork } from "./useTranscriptWork";
import { useTranscriptRecord } from "./useTranscriptRecord";

export type Tab = "transcript" | "summary";

export function useTranscriptActions() {
  const id = useAppPreferences((s) => s.activeTranscriptId);
  const prefTranslate = useAppPreferences((s) => s.translate);
  const prefDiarize = useAppPreferences((s) => s.diarize);
  const exportFormat = useUiPreferences((s) => s.exportFormat) as ExportFormat;

  const { record, setRecord, loading, error, actionError, setActionError } = useTranscriptRecord(id);
  const [tab, setTab] = useState<Tab>("transcript");
  const duration = totalDuration(record);
  const player = usePlayback(record?.mediaPath, duration, id ?? "");
  const rowsBox = useRef<HTMLDivElement>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const segments = record?.segments ?? [];
  const translationShown = record ? record.translated : prefTranslate;
  const speakersShown = record ? showsSpeakers(record) : prefDiarize;

  // The current segment is the one last sought to until the position moves by itself (playback, the slider);
  // then it follows the time. The list keeps it in the middle.
  const recordKey = id ?? "";
  const [sought, setSought] = useState({ recordKey, index: 0, position: 0 });
  let current = sought.index;
  if (sought.recordKey !== recordKey) {
    current = 0;
    setSought({ recordKey, index: 0, position: 0 });
  } else if (sought.position !== player.position) {
    current = followSegment(segments, secondsAt(player.position, duration), sought.index);
    setSought({ recordKey, index: current, position: player.position });
  }
  useEffect(() => {
    if (tab !== "transcript") return;
    rowsBox.current
      ?.querySelector(`[data-index="${current}"]`)
      ?.scrollIntoView?.({ block: "center", behavior: "smooth" });
  }, [current, tab]);

  // Every change is a function of the record, applied to the one shown and, as it is written, to the one stored:
  // a translation, a summary and edits that overlap all keep each other's results.
  const show = (recordId: string, change: (r: TranscriptRecord) => TranscriptRecord) =>
    setRecord((r) => (r?.id === recordId ? change(r) : r));
  const save = (change: (r: TranscriptRecord) => TranscriptRecord) => {
    if (!record) return;
    show(record.id, change);
    updateRecord(record.id, change).catch(
      (failure: unknown) => mounted.current && setActionError(`Could not save: ${messageOf(failure)}`),
    );
  };

  const { summarizing, translating, summarise, translateAll } = useTranscriptWork(
    record,
    show,
    setActionError,
    mounted,
  );

  const editSegment = (index: number, change: Partial<TranscriptSegment>, translated = false) => {
    const segmentId = record?.segments[index]?.id;
    if (segmentId === undefined) return;
    save((r) => ({
      ...r,
      segments: r.segments.map((s) => (s.id === segmentId ? { ...s, ...change } : s)),
      translated: translated || r.translated,
    }));
  };

  const renameSpeaker = (speaker: number, name: string) => {
    if (!record) return;
    save((r) => withSpeakerName(r, speaker, name));
    const trimmed = name.trim();
    if (trimmed) void rememberVoice(record.id, speaker, trimmed);
  };

  const seekSegment = (i: number) => {
    if (i < 0 || i >= segments.length) return;
    setSought({ recordKey, index: i, position: player.seekSeconds(segments[i].start) });
  };

  const download = () => {
    if (!record) return;
    const { name, content } = exportTranscript(record, exportFormat);
    saveTextFile(name, content).catch(() => {});
  };

  return {
    record,
    loading,
    error,
    actionError,
    tab,
    setTab,
    summarizing,
    translating,
    duration,
    player,
    rowsBox,
    segments,
    translationShown,
    speakersShown,
    current,
    editSegment,
    renameSpeaker,
    seekSegment,
    summarise,
    translateAll,
    download,
  };
}

export type TranscriptActions = ReturnType<typeof useTranscriptActions>;
