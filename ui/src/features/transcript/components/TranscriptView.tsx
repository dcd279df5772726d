// One saved transcript: its segments with speakers and translations, edited in place, played back, translated,
// exported and summarised.
import { useState } from "react";
import { InfoIcon, TranslateIcon, WaveformIcon } from "../../../components/icons";
import { sourceLabel, targetLabel } from "../api/transcript";
import { useTranscriptActions } from "../hooks/useTranscriptActions";
import { SummaryPanel } from "./SummaryPanel";
import { TranscriptPlayer } from "./TranscriptPlayer";
import { TranscriptRows } from "./TranscriptRows";
import { TranscriptToolbar, TranslateBar } from "./TranscriptToolbar";

export function TranscriptView() {
  const actions = useTranscriptActions();
  const { record, tab, summarizing, summarise, loading, error, segments, actionError, translationShown } = actions;
  const [barOpen, setBarOpen] = useState(false);

  let body;
  if (tab === "summary")
    body = <SummaryPanel record={record} summarizing={summarizing} onGenerate={() => summarise("", false)} />;
  else if (loading) body = <p className="empty-note">Loading transcript…</p>;
  else if (error !== null) body = <p className="empty-note error-text">{`Could not load transcript: ${error}`}</p>;
  else if (segments.length === 0) body = <p className="empty-note">Transcript has no segments.</p>;
  else body = <TranscriptRows actions={actions} />;

  return (
    <div className="tv-screen">
      <TranscriptToolbar actions={actions} setBarOpen={setBarOpen} />

      {barOpen && record && <TranslateBar actions={actions} setBarOpen={setBarOpen} />}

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

      <TranscriptPlayer actions={actions} />
    </div>
  );
}
