// The summary saved with a transcript, or the offer to generate one.
import type { TranscriptRecord } from "../../../backend";
import { SparklesIcon } from "../../../components/icons";

export function SummaryPanel({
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
