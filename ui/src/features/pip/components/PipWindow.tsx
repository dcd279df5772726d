// The floating live window: it only listens to the main window's events and shows the running capture's lines.
import { useLayoutEffect, useRef, useState } from "react";
import { isDesktopShell } from "../../../backend";
import { getCurrentWindow } from "../../../ipc/window";
import { log } from "../../../runtime";
import { useEvent } from "../../../components/hooks/useEvent";
import { XIcon } from "../../../components/icons";
import {
  EMPTY,
  PALETTES,
  pipSpeakerColour,
  readTheme,
  readViewMode,
  RECORDING_DOT,
  withCaptureState,
  withFinal,
  withPartial,
  withTranslation,
  writeViewMode,
  type PipState,
  type PipTheme,
  type ViewMode,
} from "../api/pipState";

const FOLLOW_DISTANCE = 40;
const MODES: { value: ViewMode; label: string }[] = [
  { value: "mix", label: "Mix" },
  { value: "original", label: "Original" },
  { value: "translated", label: "Translated" },
];

export function PipWindow() {
  const [state, setState] = useState<PipState>(EMPTY);
  const [theme, setTheme] = useState<PipTheme>(() => readTheme());
  const [mode, setMode] = useState<ViewMode>(() => readViewMode());
  const [following, setFollowing] = useState(true);
  const body = useRef<HTMLDivElement>(null);

  useEvent("transcript:final", (p) => setState((s) => withFinal(s, p.segment)));
  useEvent("transcript:translation", (p) => setState((s) => withTranslation(s, p.id, p.translation)));
  useEvent("capture:state", (p) => {
    if (p.state === "recording" && !state.recording) setFollowing(true);
    setState((s) => withCaptureState(s, p.state));
  });
  useEvent("app:theme", (p) => setTheme(p.theme === "light" ? "light" : "dark"));
  useEvent("transcript:partial", (p) => setState((s) => withPartial(s, p.segmentId, p.text)));

  useLayoutEffect(() => {
    const el = body.current;
    if (following && el) el.scrollTop = el.scrollHeight;
  }, [state.lines, state.partial, following]);

  const c = PALETTES[theme];
  const partial = state.recording && state.partial.trim() !== "";

  return (
    <main
      className="app app--pip pip-window"
      data-theme={theme}
      style={{ background: c.background, color: c.text, borderColor: c.border, boxShadow: c.shadow }}
    >
      <header
        className="pipw-head"
        style={{ background: c.header, borderBottomColor: c.hairline }}
        onMouseDown={(e) => {
          // The header moves the window; its buttons do not.
          if (e.button !== 0 || (e.target as HTMLElement).closest("button") || !isDesktopShell()) return;
          void getCurrentWindow()
            .startDragging()
            .catch(() => {});
        }}
      >
        <span
          className="pipw-dot"
          style={
            state.recording
              ? { background: RECORDING_DOT, boxShadow: `0 0 6px ${RECORDING_DOT}` }
              : { background: c.idleDot }
          }
        />
        <span className="pipw-title">Orlavinth Live</span>
        <div
          className="pipw-modes"
          style={{ background: c.chip, borderColor: c.chipBorder }}
          role="radiogroup"
          aria-label="Show original, translated, or both"
          title="Show original, translated, or both"
        >
          {MODES.map((m) => (
            <button
              key={m.value}
              type="button"
              role="radio"
              aria-checked={mode === m.value}
              className="pipw-mode"
              style={mode === m.value ? { background: c.hover, color: c.text } : { color: c.secondary }}
              onClick={() => {
                setMode(m.value);
                writeViewMode(m.value);
              }}
            >
              {m.label}
            </button>
          ))}
        </div>
        <button
          type="button"
          className="pipw-close"
          style={{ color: c.secondary }}
          title="Close"
          aria-label="Close"
          onClick={() =>
            void getCurrentWindow()
              .hide()
              .catch((e: unknown) => log.warn("could not hide:", e))
          }
        >
          <XIcon size={13} />
        </button>
      </header>
      <div
        className="pipw-body"
        ref={body}
        onScroll={() => {
          const el = body.current;
          if (el) setFollowing(el.scrollHeight - el.scrollTop - el.clientHeight < FOLLOW_DISTANCE);
        }}
      >
        {state.lines.length === 0 && !partial ? (
          <div className="pipw-waiting" style={{ color: c.secondary }}>
            {state.recording ? "Listening…" : "Waiting for live transcription…"}
          </div>
        ) : (
          state.lines.map((l) => (
            <div key={l.id} className="pipw-line" data-line={l.id}>
              <span className="pipw-time" style={{ color: c.secondary }}>
                {l.t}
              </span>
              {l.speaker !== null && (
                <span className="pipw-speaker" style={{ color: pipSpeakerColour(l.speaker) }}>{`S${l.speaker}`}</span>
              )}
              {mode === "translated" ? (
                <span className="pipw-text">{l.translation ?? l.text}</span>
              ) : (
                <span className="pipw-text">
                  {l.text}
                  {mode === "mix" && l.translation !== null && (
                    <span className="pipw-translation" style={{ color: c.translation }}>
                      {l.translation}
                    </span>
                  )}
                </span>
              )}
            </div>
          ))
        )}
        {partial && (
          <div className="pipw-partial" style={{ color: c.translation }}>
            {state.partial}
          </div>
        )}
      </div>
      {!following && (
        <button
          type="button"
          className="pipw-latest"
          style={{ background: c.chip, borderColor: c.chipBorder, color: c.text }}
          title="Jump to latest"
          onClick={() => setFollowing(true)}
        >
          Latest
        </button>
      )}
    </main>
  );
}
