// The lines of the File screen's job, with their translations, the current line under playback, export and the
// summary tab.
import { useEffect, useRef, useState } from "react";
import type { FinalSegment } from "../../../backend";
import { useFocusScope } from "../../../components/hooks/useFocusScope";
import { clockTime } from "../../../components/time";
import { SUMMARY_FORMS } from "../../../catalogs/summaryForms";
import { badgeColour, currentLine } from "../api/fileScreen";
import type { useScreenSummary } from "../hooks/useScreenSummary";
import type { FilePlayerState } from "./FilePlayer";
import { FileResultsToolbar } from "./FileResultsToolbar";

export interface FileResultsProps {
  file: { path: string; name: string };
  segments: readonly FinalSegment[];
  translations: Readonly<Record<string, string>>;
  translate: boolean;
  originalHeading: string;
  targetHeading: string;
  diarize: boolean;
  speakerMap: Readonly<Record<string, number>>;
  tab: "transcript" | "summary";
  onTab: (tab: "transcript" | "summary") => void;
  summary: ReturnType<typeof useScreenSummary>;
  summaryModels: readonly { downloaded: boolean }[];
  onSummarize: (prompt: string) => void;
  player: FilePlayerState;
}

export function FileResults(p: FileResultsProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  useFocusScope(menu, { open: menuOpen, modal: false, onEscape: () => setMenuOpen(false) });
  const left = useRef<HTMLDivElement>(null);
  const right = useRef<HTMLDivElement>(null);
  const hasModel = p.summaryModels.some((m) => m.downloaded);
  const { player } = p;

  const current = currentLine(p.segments, player.time);
  const highlighted = player.playing || player.time > 0.05 ? current : -1;

  useEffect(() => {
    if (current < 0 || !player.follow || !left.current) return;
    left.current.querySelector(`[data-index="${current}"]`)?.scrollIntoView?.({ block: "nearest" });
    if (right.current) right.current.scrollTop = left.current.scrollTop;
  }, [current, player.follow]);

  const onScroll = (from: HTMLDivElement | null, to: HTMLDivElement | null) => {
    if (!from) return;
    if (to && to.scrollTop !== from.scrollTop) to.scrollTop = from.scrollTop;
    const row = left.current?.querySelector(`[data-index="${current}"]`);
    if (!row || !left.current) return;
    const view = left.current.getBoundingClientRect();
    const box = row.getBoundingClientRect();
    player.setFollow(box.bottom > view.top + 4 && box.top < view.bottom - 4);
  };

  const templates = SUMMARY_FORMS.map((f) => (
    <button
      key={f.id}
      type="button"
      className="btn"
      onClick={() => {
        setMenuOpen(false);
        p.onSummarize(f.prompt);
      }}
    >
      {f.label}
    </button>
  ));

  const row = (s: FinalSegment, i: number, side: "left" | "right") => {
    const speaker = p.speakerMap[s.id];
    const translation = p.translations[s.id];
    return (
      <div
        key={s.id}
        data-index={i}
        className={`file-line${i === highlighted ? " current" : ""}`}
        onClick={() => {
          player.seekTo(s.start);
          player.play();
        }}
      >
        <span className="file-line-time">{clockTime(s.start)}</span>
        {side === "left" && p.diarize && speaker !== undefined && (
          <span className="speaker-badge" style={{ background: badgeColour(speaker) }}>{`S${speaker}`}</span>
        )}
        {side === "left" ? (
          <span className="file-line-text">{s.text}</span>
        ) : (
          <span className={`file-line-text${translation ? "" : " dim"}`}>
            {translation === undefined ? "…" : translation}
          </span>
        )}
      </div>
    );
  };

  return (
    <div className="card file-results">
      <FileResultsToolbar
        p={p}
        hasModel={hasModel}
        templates={templates}
        menuOpen={menuOpen}
        setMenuOpen={setMenuOpen}
        menu={menu}
      />

      {p.tab === "transcript" ? (
        <div className={`file-columns${p.translate ? " two" : ""}`}>
          <div className="file-column">
            {p.translate && <div className="file-col-head">{p.originalHeading}</div>}
            <div className="file-col-scroll" ref={left} onScroll={() => onScroll(left.current, right.current)}>
              {p.segments.map((s, i) => row(s, i, "left"))}
            </div>
          </div>
          {p.translate && (
            <div className="file-column">
              <div className="file-col-head">{p.targetHeading}</div>
              <div className="file-col-scroll" ref={right} onScroll={() => onScroll(right.current, left.current)}>
                {p.segments.map((s, i) => row(s, i, "right"))}
              </div>
            </div>
          )}
        </div>
      ) : (
        <div className="file-summary">
          {!p.summary.text && !p.summary.running && (
            <div className="file-summary-start">
              {hasModel ? (
                <>
                  <span>Generate an on-device summary:</span>
                  {templates}
                </>
              ) : (
                <span>Download a summary model in Settings → AI to enable summaries.</span>
              )}
            </div>
          )}
          {(p.summary.text || p.summary.running) && (
            <div className="tv-summary-text">{p.summary.text + (p.summary.running ? " ▋" : "")}</div>
          )}
          {p.summary.error && <p className="error-text">{p.summary.error}</p>}
        </div>
      )}
    </div>
  );
}
