// The Record and Live screens: start and stop a capture, follow its lines as they come, and look at its summary
// once it has stopped. The session itself belongs to the window (see ../api), so the screen only shows it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { listSummaryModels, isDesktopShell } from "../../../backend";
import { getWindow } from "../../../ipc/window";
import { AUTO_DETECT } from "../../../i18n/languages";
import { guessLanguageOfLines } from "../../../i18n/script";
import { log } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { clockTime, useLiveTranscript } from "../../../stores/liveTranscript";
import { useMenu } from "../../../stores/menu";
import { PickerButton } from "../../../components/controls";
import { ArrowRightIcon, ClockIcon, InfoIcon, MicIcon, TranslateIcon } from "../../../components/icons";
import { ensureSummaryListeners, pressRecord, renameSessionSpeaker, sessionBusy } from "../api/flows";
import {
  afterStop,
  emptyTexts,
  SCREEN_RESET,
  screenState,
  statusText,
  useCaptureSession,
  type CaptureKind,
} from "../api/session";
import { AlertSheet } from "./AlertSheet";
import { ChevronDownIcon, PopOutIcon, SpeakerIcon, StopIcon, UsersIcon } from "./icons";
import { LevelMeter } from "./LevelMeter";
import { FlowingText, LineRow, TypingDots } from "./Lines";
import { LiveOverlay } from "./LiveOverlay";
import { SummaryBar, SummaryPanel } from "./SummaryPanel";

const FOLLOW_DISTANCE = 40;
const readLevel = () => useCaptureSession.getState().level;

/** Shows the floating live window, else the in-window overlay. */
async function popOut(): Promise<void> {
  const setPip = useAppPreferences.getState().setPip;
  if (!isDesktopShell()) {
    setPip(true);
    return;
  }
  try {
    const pip = getWindow("pip");
    await pip.show();
    await pip.setFocus();
  } catch (error) {
    log.warn("no floating live window:", error);
    setPip(true);
  }
}

function Toggle(p: {
  label: string;
  on: boolean;
  icon: React.ReactNode;
  disabled?: boolean;
  title?: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={`capture-toggle${p.on ? " on" : ""}`}
      aria-pressed={p.on}
      disabled={p.disabled}
      title={p.title}
      onClick={p.onClick}
    >
      {p.icon}
      {p.label}
    </button>
  );
}

export function CaptureScreen() {
  const app = useAppPreferences();
  const kind: CaptureKind = app.screen === "record" ? "record" : "live";
  const desktop = isDesktopShell();
  const openMenu = useMenu((s) => s.openMenu);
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
  const pickersOff = busy;

  return (
    <div className="ov-pad capture-screen" data-kind={kind}>
      {s.banner !== null && (
        <div className="card error-card capture-banner" role="alert">
          <InfoIcon size={16} />
          <span>{s.banner}</span>
          <button type="button" className="btn" onClick={() => useCaptureSession.setState({ banner: null })}>
            Dismiss
          </button>
        </div>
      )}

      <div className="capture-row">
        {kind === "record" ? (
          <PickerButton
            icon={<MicIcon size={14} />}
            value={app.micDevice}
            title="Microphone"
            disabled={pickersOff}
            onPick={(x, y) => openMenu("mic", x, y)}
          />
        ) : (
          <PickerButton
            icon={<SpeakerIcon size={14} />}
            value={app.sysSource}
            title="System audio source"
            disabled={pickersOff}
            onPick={(x, y) => openMenu("sys", x, y)}
          />
        )}
        <PickerButton
          value={app.language}
          title="Language"
          disabled={pickersOff}
          onPick={(x, y) => openMenu("lang", x, y)}
        />
        <PickerButton
          value={app.model.name}
          title="Model"
          disabled={pickersOff}
          onPick={(x, y) => openMenu("model", x, y)}
        />
      </div>

      <div className="capture-row">
        <Toggle
          label="Translate"
          icon={<TranslateIcon size={14} />}
          on={app.translate}
          onClick={() => app.setTranslate(!app.translate)}
        />
        <Toggle
          label="Speakers"
          icon={<UsersIcon size={14} />}
          on={app.diarize}
          disabled={busy}
          onClick={() => app.setDiarize(!app.diarize)}
        />
        <Toggle
          label="Timestamps"
          icon={<ClockIcon size={14} />}
          on={app.timestamps}
          disabled={busy}
          title="Off: flowing dictation-style text instead of timestamped lines"
          onClick={() => app.setTimestamps(!app.timestamps)}
        />
      </div>

      {app.translate && !hasLines && (
        <div className="capture-row capture-translate-bar">
          <PickerButton
            label="Provider"
            value={app.provider}
            title="Provider"
            onPick={(x, y) => openMenu("tprov", x, y)}
          />
          <PickerButton label="From" value={app.language} title="From" onPick={(x, y) => openMenu("lang", x, y)} />
          <ArrowRightIcon size={14} />
          <PickerButton label="To" value={app.target} title="To" onPick={(x, y) => openMenu("target", x, y)} />
        </div>
      )}

      <div className="card recorder">
        <button
          type="button"
          className={`rec-btn${recording ? " on" : ""}`}
          title={recordTitle}
          aria-label={recordTitle}
          disabled={(stopping && !recording) || s.starting}
          onClick={onRecord}
        >
          {recording ? <StopIcon size={18} /> : kind === "record" ? <MicIcon size={20} /> : <SpeakerIcon size={20} />}
        </button>
        <div className="recorder-main">
          <div className="recorder-status">
            {recording && <span className="status-dot on" />}
            <span className="recorder-status-text" role="status">
              {statusText(kind, state, s.stage, s.progress)}
            </span>
            <span className="recorder-clock">{clockTime(t.elapsed)}</span>
          </div>
          <LevelMeter bars={140} height={36} active={recording} level={readLevel} />
        </div>
        {kind === "live" && (
          <button
            type="button"
            className="popout-btn"
            title="Pop out a floating transcript window for meetings"
            aria-label="Pop out"
            onClick={() => void popOut()}
          >
            <PopOutIcon size={15} />
          </button>
        )}
      </div>

      {hasLines && <SummaryBar />}

      {s.tab === "summary" && hasLines ? (
        <SummaryPanel />
      ) : (
        <div className="card capture-transcript" ref={area} onScroll={onScroll} aria-label="Transcript">
          {shown.translate && hasLines && (
            <div className="capture-headings">
              <span>{originalHeading}</span>
              <span>{shown.target}</span>
            </div>
          )}
          {!hasLines && !partialShown ? (
            <div className="capture-empty">
              <div className="card-title">{emptyTitle}</div>
              <div className="card-sub">{emptySub}</div>
            </div>
          ) : app.timestamps ? (
            <>
              {t.lines.map((l) => (
                <LineRow
                  key={l.key}
                  line={l}
                  translation={shown.translate}
                  speakers={app.diarize}
                  name={l.sp != null ? t.speakerNames[l.sp] : undefined}
                  onRename={
                    t.finished && l.sp != null ? (name) => void renameSessionSpeaker(l.sp as number, name) : undefined
                  }
                />
              ))}
              {partialShown && <div className="line-row partial">{t.partial}</div>}
              {recording && <TypingDots />}
            </>
          ) : (
            <FlowingText lines={t.lines} translation={shown.translate} live={recording} partial={t.partial} />
          )}
        </div>
      )}

      {recording && !follow && (
        <button type="button" className="btn resume-follow" onClick={() => setFollow(true)}>
          <ChevronDownIcon size={14} />
          Resume following
        </button>
      )}

      {app.pip && <LiveOverlay />}
      {s.alert !== null && <AlertSheet text={s.alert} onClose={() => useCaptureSession.setState({ alert: null })} />}
    </div>
  );
}
