// The session's summary: the Transcript / AI Summary switch with its template menu, and the summary itself.
import { useRef } from "react";
import { SUMMARY_FORMS } from "../../../catalogs/summaryForms";
import { Segmented } from "../../../components/controls";
import { SparklesIcon } from "../../../components/icons";
import { useFocusScope } from "../../../components/hooks/useFocusScope";
import { startSessionSummary } from "../api/sessionSummary";
import type { SummaryModelInfo } from "../../../backend/summaries";
import { useCaptureSession, type CaptureTab } from "../api/session";

const anyDownloaded = (models: readonly SummaryModelInfo[]) => models.some((m) => m.downloaded);

export function SummaryBar() {
  const { tab, menuOpen, summaryModels } = useCaptureSession();
  const ready = anyDownloaded(summaryModels);
  const menu = useRef<HTMLDivElement>(null);
  useFocusScope(menu, {
    open: menuOpen,
    modal: false,
    onEscape: () => useCaptureSession.setState({ menuOpen: false }),
  });
  return (
    <div className="capture-tabs">
      <Segmented
        label="View"
        options={[
          { value: "transcript", label: "Transcript" },
          { value: "summary", label: "AI Summary" },
        ]}
        value={tab}
        onChange={(v) => useCaptureSession.setState({ tab: v as CaptureTab })}
      />
      <div className="tv-summarize">
        <button
          type="button"
          className="btn"
          aria-expanded={menuOpen}
          onClick={() => useCaptureSession.setState({ menuOpen: !menuOpen })}
        >
          <SparklesIcon size={14} />
          Summarize…
        </button>
        {menuOpen && (
          <div ref={menu} className="pop tv-forms" role="menu" aria-label="Summary templates" tabIndex={-1}>
            {ready ? (
              SUMMARY_FORMS.map((f) => (
                <button
                  key={f.id}
                  type="button"
                  role="menuitem"
                  className="pop-item"
                  onClick={() => void startSessionSummary(f.prompt, false)}
                >
                  {f.label}
                </button>
              ))
            ) : (
              <div className="pop-title">Download a summary model in Settings → AI.</div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

export function SummaryPanel() {
  const { summaryText, summaryRunning, summaryError, summaryModels } = useCaptureSession();
  const idle = summaryText === "" && !summaryRunning && summaryError === null;
  return (
    <div className="card capture-summary" aria-label="AI Summary">
      {idle ? (
        anyDownloaded(summaryModels) ? (
          <div className="capture-summary-start">
            <div>Generate an on-device summary:</div>
            <div className="capture-summary-forms">
              {SUMMARY_FORMS.map((f) => (
                <button
                  key={f.id}
                  type="button"
                  className="btn"
                  onClick={() => void startSessionSummary(f.prompt, false)}
                >
                  <SparklesIcon size={13} />
                  {f.label}
                </button>
              ))}
            </div>
          </div>
        ) : (
          <div className="tv-summary-note">
            Download a summary model in <b>Settings → AI</b> to enable summaries.
          </div>
        )
      ) : (
        <div className="tv-summary-text capture-summary-text">{summaryText + (summaryRunning ? " ▋" : "")}</div>
      )}
      {summaryError !== null && <div className="error-text">{summaryError}</div>}
    </div>
  );
}
