// The capture screens' recorder: the record button, the status with its clock and level meter, and the pop-out.
import { isDesktopShell } from "../../../backend";
import { MicIcon } from "../../../components/icons";
import { getWindow } from "../../../ipc/window";
import { log } from "../../../runtime";
import { useAppPreferences } from "../../../stores/appPreferences";
import { clockTime } from "../../../stores/liveTranscript";
import { statusText, useCaptureSession } from "../api/session";
import type { CaptureScreenState } from "../hooks/useCaptureScreen";
import { PopOutIcon, SpeakerIcon, StopIcon } from "./icons";
import { LevelMeter } from "./LevelMeter";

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

export function Recorder({ screen }: { screen: CaptureScreenState }) {
  const { kind, s, t, state, stopping, recording, recordTitle, onRecord } = screen;
  return (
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
  );
}
