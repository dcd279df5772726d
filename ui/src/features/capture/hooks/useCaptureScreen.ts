// What the Record and Live screens show of the window's session and what their record button does; the session
// itself belongs to the window (see ../api), so this only reads it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { isDesktopShell, listSummaryModels } from "../../../backend";
import { AUTO_DETECT } from "../../../i18n/languages";
import { guessLanguageOfLines } from "../../../i18n/script";
import { log } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { useLiveTranscript } from "../../../stores/liveTranscript";
import { ensureSummaryListeners } from "../api/sessionSummary";
import { pressRecord, sessionBusy } from "../api/startStop";
import { afterStop, emptyTexts, SCREEN_RESET, screenState, useCaptureSession, type CaptureKind } from "../api/session";

const FOLLOW_DISTANCE = 40;

export function useCaptureScreen() {
  const app = useAppPreferences();
  const kind: CaptureKind = app.screen === "record" ? "record" : "live";
  const desktop = isDesktopShell();
  const t = useLiveTranscript();
  const s = useCaptureSession();
  const [follow, setFollow] = useState(true);
  const area = useRef<HTMLDivElement>(null);

  // Entering: a session at work is shown again; otherwise the screen starts afresh (a finished one is in History).
  useEffect(() => {
    // The session's own listeners stay with it while it works, so there is nothing to attach again here.
    if (!sessionBusy()) {
      useLiveTranscript.getState().reset();
      useCaptureSession.setState({ ...SCREEN_RESET });
    }
    if (!desktop) return;
    void ensureSummaryListeners().catch((error: unknown) => log.warn("summary events unavailable:", error));
    listSummaryModels().then(
      (models) => useCaptureSession.setState({ summaryModels: models }),
      (error: unknown) => log.warn("summary models unavailable:", error),
    );
  }, [desktop, kind]);

  const stopping = afterStop(s);
  const state = screenState({
    recording: t.recording,
    detecting: s.detecting,
    finished: t.finished,
    transcribing: stopping,
  });
  const recording = state === "recording";
  const busy = recording || stopping;
  const shown =
    t.finished && t.frozen ? t.frozen : { translate: app.translate, target: app.target, language: app.language };
  const hasLines = t.lines.length > 0;
  const partialShown = recording && t.partial.trim() !== "";

  const onScroll = () => {
    const el = area.current;
    if (el) setFollow(el.scrollHeight - el.scrollTop - el.clientHeight < FOLLOW_DISTANCE);
  };
  useLayoutEffect(() => {
    const el = area.current;
    if (follow && s.tab === "transcript" && el) el.scrollTop = el.scrollHeight;
  }, [t.lines, t.partial, follow, shown.translate, s.tab]);

  const onRecord = () => {
    if (!recording) setFollow(true);
    pressRecord(kind);
  };

  const [emptyTitle, emptySub] = emptyTexts(kind, state, shown.translate, app.diarize);
  const originalHeading =
    shown.language === AUTO_DETECT ? guessLanguageOfLines(t.lines.map((l) => l.o)) : shown.language;
  const recordTitle =
    stopping && !recording
      ? "Transcribing the recording…"
      : recording
        ? "Stop transcription"
        : kind === "record"
          ? "Start recording"
          : "Start capture";

  return {
    app,
    kind,
    t,
    s,
    follow,
    setFollow,
    area,
    state,
    stopping,
    recording,
    busy,
    shown,
    hasLines,
    partialShown,
    onScroll,
    onRecord,
    emptyTitle,
    emptySub,
    originalHeading,
    recordTitle,
  };
}

export type CaptureScreenState = ReturnType<typeof useCaptureScreen>;
