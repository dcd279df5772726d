// The in-window live overlay: the newest lines of the session in a small panel that can be dragged about.
import { useEffect, useRef, useState, type PointerEvent } from "react";
import { useAppPreferences } from "../../../stores/appPreferences";
import { clockTime, useLiveTranscript } from "../../../stores/liveTranscript";
import { SpeakerChip } from "../../../components/SpeakerChip";
import { XIcon } from "../../../components/icons";

export const OVERLAY_START = { x: 760, y: 70 };
const EDGE = 8;
const SHOWN_LINES = 6;

/** Where a drag puts the overlay: never closer than 8 px to the left and top edges. */
export function draggedTo(start: { x: number; y: number }, dx: number, dy: number): { x: number; y: number } {
  return { x: Math.max(EDGE, start.x + dx), y: Math.max(EDGE, start.y + dy) };
}

export function LiveOverlay() {
  const { lines, recording, elapsed, finished, frozen } = useLiveTranscript();
  const { diarize, translate, setPip } = useAppPreferences();
  const [at, setAt] = useState(OVERLAY_START);
  const drag = useRef<{ px: number; py: number; x: number; y: number } | null>(null);
  const body = useRef<HTMLDivElement>(null);
  const shown = lines.slice(-SHOWN_LINES);
  const translation = finished && frozen ? frozen.translate : translate;

  useEffect(() => {
    const el = body.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [lines]);

  const down = (e: PointerEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).closest("button")) return;
    drag.current = { px: e.clientX, py: e.clientY, ...at };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (d) setAt(draggedTo(d, e.clientX - d.px, e.clientY - d.py));
  };
  const up = () => (drag.current = null);

  return (
    <div className="pip live-overlay" style={{ left: at.x, top: at.y }} role="dialog" aria-label="Orlavinth Live">
      <div className="pip-head" onPointerDown={down} onPointerMove={move} onPointerUp={up} onPointerCancel={up}>
        <span className={`status-dot${recording ? " on" : ""}`} />
        <span className="pip-title">Orlavinth Live</span>
        <span className="pip-clock">{clockTime(elapsed)}</span>
        <button type="button" className="pip-iconbtn" title="Close" aria-label="Close" onClick={() => setPip(false)}>
          <XIcon size={13} />
        </button>
      </div>
      <div className="pip-body" ref={body}>
        {shown.length === 0 ? (
          <div className="pip-waiting">Waiting for audio…</div>
        ) : (
          shown.map((l) => (
            <div key={l.key} className="overlay-line">
              <span className="line-time">{l.t}</span>
              <div>
                <SpeakerChip speaker={l.sp} shown={diarize} />
                <span>{l.o}</span>
                {translation && l.x && <div className="overlay-translation">{l.x}</div>}
              </div>
            </div>
          ))
        )}
      </div>
    </div>
  );
}
