// One saved transcript: its segments with speakers and translations, edited in place, played back, translated,
// exported and summarised.
import { useEffect, useRef, useState } from "react";
import {
  messageOf,
  saveTextFile,
  summarizeTranscript,
  translateText,
  updateRecord,
  type TranscriptRecord,
  type TranscriptSegment,
} from "../../../backend";
import type { ExportFormat } from "../../../catalogs/options";
import { AUTO_DETECT, googleCode } from "../../../i18n/languages";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useMenu } from "../../../stores/menu";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { rememberVoice } from "../../../voices";
import { clickPoint, PickerButton, Segmented } from "../../../components/controls";
import { EditableText } from "../../../components/EditableText";
import {
  ArrowRightIcon,
  CopyIcon,
  DownloadIcon,
  InfoIcon,
  PauseIcon,
  PlayIcon,
  SkipBackIcon,
  SkipForwardIcon,
  SparklesIcon,
  TranslateIcon,
  WaveformIcon,
} from "../../../components/icons";
import { SpeakerChip } from "../../../components/SpeakerChip";
import { useFocusScope } from "../../../components/hooks/useFocusScope";
import { clockTime } from "../../../components/time";
import {
  exportTranscript,
  followSegment,
  secondsAt,
  showsSpeakers,
  sourceLabel,
  targetLabel,
  totalDuration,
  withSpeakerName,
} from "../api/transcript";
import { usePlayback } from "../hooks/usePlayback";
import { useTranscriptRecord } from "../hooks/useTranscriptRecord";
import { Slider } from "../../../components/Slider";
import { SUMMARY_FORMS } from "../../../catalogs/summaryForms";

type Tab = "transcript" | "summary";

export function TranscriptView() {
  const id = useAppPreferences((s) => s.activeTranscriptId);
  const prefTranslate = useAppPreferences((s) => s.translate);
  const prefDiarize = useAppPreferences((s) => s.diarize);
  const target = useAppPreferences((s) => s.target);
  const provider = useAppPreferences((s) => s.provider);
  const summaryModel = useAppPreferences((s) => s.summaryModel);
  const exportFormat = useUiPreferences((s) => s.exportFormat) as ExportFormat;
  const openMenu = useMenu((s) => s.openMenu);

  const { record, setRecord, loading, error, actionError, setActionError } = useTranscriptRecord(id);
  const [tab, setTab] = useState<Tab>("transcript");
  const [formsOpen, setFormsOpen] = useState(false);
  const forms = useRef<HTMLDivElement>(null);
  useFocusScope(forms, { open: formsOpen, modal: false, onEscape: () => setFormsOpen(false) });
  const [barOpen, setBarOpen] = useState(false);
  const [summarizing, setSummarizing] = useState(false);
  const [translating, setTranslating] = useState<number | null>(null);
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

  const download = () => {
    if (!record) return;
    const { name, content } = exportTranscript(record, exportFormat);
    saveTextFile(name, content).catch(() => {});
  };

  let body;
  if (tab === "summary")
    body = <SummaryPanel record={record} summarizing={summarizing} onGenerate={() => summarise("", false)} />;
  else if (loading) body = <p className="empty-note">Loading transcript…</p>;
  else if (error !== null) body = <p className="empty-note error-text">{`Could not load transcript: ${error}`}</p>;
  else if (segments.length === 0) body = <p className="empty-note">Transcript has no segments.</p>;
  else
    body = (
      <div ref={rowsBox} className="tv-rows" role="list" aria-label="Segments">
        {segments.map((s, i) => (
          <div
            key={s.id}
            data-index={i}
            role="listitem"
            className={`tv-row${i === current ? " current" : ""}${translationShown ? " two" : ""}`}
            onClick={() => seekSegment(i)}
          >
            <button
              type="button"
              className="tv-time"
              aria-label={`Play from ${clockTime(s.start)}`}
              onClick={(e) => {
                e.stopPropagation();
                seekSegment(i);
              }}
            >
              {clockTime(s.start)}
            </button>
            <div className="tv-col">
              {speakersShown && s.speaker != null && (
                <SpeakerChip
                  speaker={s.speaker}
                  name={record?.speakerNames?.[s.speaker]}
                  onRename={(name) => renameSpeaker(s.speaker as number, name)}
                />
              )}
              <EditableText
                value={s.text}
                label={`Segment ${i + 1} text`}
                className="tv-text"
                onCommit={(text) => text !== s.text && editSegment(i, { text })}
              />
            </div>
            {translationShown && (
              <div className="tv-col tv-translation">
                <EditableText
                  value={s.translation ?? ""}
                  label={`Segment ${i + 1} translation`}
                  className="tv-text"
                  onCommit={(translation) =>
                    translation !== (s.translation ?? "") && editSegment(i, { translation }, true)
                  }
                />
              </div>
            )}
          </div>
        ))}
      </div>
    );

  return (
    <div className="tv-screen">
      <div className="tv-toolbar">
        <Segmented
          label="View"
          options={[
            { value: "transcript", label: "Transcript" },
            { value: "summary", label: "Summary" },
          ]}
          value={tab}
          onChange={(v) => setTab(v as Tab)}
        />
        <div className="tv-summarize">
          <button
            type="button"
            className="btn icon"
            title="Summarize…"
            aria-label="Summarize…"
            aria-expanded={formsOpen}
            disabled={!record || summarizing}
            onClick={() => setFormsOpen((o) => !o)}
          >
            <SparklesIcon size={15} />
          </button>
          {formsOpen && (
            <div ref={forms} className="pop tv-forms" role="menu" aria-label="Summarize as" tabIndex={-1}>
              <div className="pop-title">Summarize as</div>
              {SUMMARY_FORMS.map((f) => (
                <button
                  key={f.id}
                  type="button"
                  role="menuitem"
                  className="pop-item"
                  onClick={() => {
                    setFormsOpen(false);
                    setTab("summary");
                    summarise(f.prompt, true);
                  }}
                >
                  <SparklesIcon size={13} />
                  <span className="pop-label">{f.label}</span>
                </button>
              ))}
            </div>
          )}
        </div>
        {record && (
          <button
            type="button"
            className="btn"
            title={`Translate the transcript to ${target}`}
            disabled={translating !== null}
            onClick={() => setBarOpen((o) => !o)}
          >
            <TranslateIcon size={14} />
            {translating !== null ? `Translating… ${Math.round(translating * 100)}%` : "Translate"}
          </button>
        )}
        <div className="tb-spacer" />
        <button type="button" className="btn" onClick={(e) => openMenu("copy", clickPoint(e).x, clickPoint(e).y)}>
          <CopyIcon size={14} />
          Copy
        </button>
        <button type="button" className="btn" disabled={!record} onClick={download}>
          <DownloadIcon size={14} />
          Download transcript
        </button>
        <PickerButton value={exportFormat} title="Export format" onPick={(x, y) => openMenu("fmt", x, y)} />
      </div>

      {barOpen && record && (
        <div className="tv-translate-bar card">
          <PickerButton label="Provider" value={provider} onPick={(x, y) => openMenu("tprov", x, y)} />
          <span>
            From <b>{sourceLabel(record)}</b>
          </span>
          <ArrowRightIcon size={14} />
          <PickerButton label="To" value={target} onPick={(x, y) => openMenu("target", x, y)} />
          <button
            type="button"
            className="btn primary"
            disabled={translating !== null}
            onClick={() => {
              setBarOpen(false);
              void translateAll();
            }}
          >
            Translate
          </button>
        </div>
      )}

      {actionError !== null && (
        <div className="card error-card tv-failure" role="alert">
          <InfoIcon size={16} />
          <span>{actionError}</span>
        </div>
      )}

      {tab === "transcript" && translationShown && record && (
        <div className="tv-headings">
          <span>
            <WaveformIcon size={13} /> {sourceLabel(record)}
          </span>
          <span>
            <TranslateIcon size={13} /> {targetLabel(record)}
          </span>
        </div>
      )}

      <div className="tv-body">{body}</div>

      <div className="tv-player">
        {/* The saved audio; the view plays it with its own controls. */}
        <audio {...player.audioProps} />
        <button
          type="button"
          className="btn ghost icon"
          aria-label="Previous segment"
          onClick={() => seekSegment(Math.max(0, current - 1))}
        >
          <SkipBackIcon size={14} />
        </button>
        <button
          type="button"
          className="btn primary icon round"
          aria-label={player.playing ? "Pause" : "Play"}
          onClick={player.playing ? player.pause : player.play}
        >
          {player.playing ? <PauseIcon size={14} /> : <PlayIcon size={14} />}
        </button>
        <button
          type="button"
          className="btn ghost icon"
          aria-label="Next segment"
          onClick={() => seekSegment(Math.min(segments.length - 1, current + 1))}
        >
          <SkipForwardIcon size={14} />
        </button>
        <span className="tv-clock">{clockTime(secondsAt(player.position, duration))}</span>
        <Slider value={player.position} onChange={player.seek} label="Position" gray step={Math.min(1, 5 / duration)} />
        <span className="tv-clock">{clockTime(duration)}</span>
      </div>
    </div>
  );
}

function SummaryPanel({
  record,
  summarizing,
  onGenerate,
}: {
  record: TranscriptRecord | null;
  summarizing: boolean;
  onGenerate: () => void;
}) {
  const summary = record?.summary?.trim();
  return (
    <div className="tv-summary card">
      <div className="tv-summary-head">
        <span className="chip accent">
          <SparklesIcon size={12} /> AI Summary
        </span>
        <span className="tv-summary-note">{summary ? "Saved with transcript" : "No summary yet"}</span>
      </div>
      {summary ? (
        <div className="tv-summary-text">{record?.summary}</div>
      ) : (
        <>
          <p>This transcript doesn&apos;t have an AI summary. Click Generate to create one.</p>
          {record && (
            <button type="button" className="btn primary" disabled={summarizing} onClick={onGenerate}>
              {summarizing ? "Generating…" : "Generate Summary"}
            </button>
          )}
        </>
      )}
    </div>
  );
}
