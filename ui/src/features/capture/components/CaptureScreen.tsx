// The Record and Live screens: start and stop a capture, follow its lines as they come, and look at its summary
// once it has stopped. The session itself belongs to the window (see ../api), so the screen only shows it.
import { InfoIcon } from "../../../components/icons";
import { useCaptureSession } from "../api/session";
import { useCaptureScreen } from "../hooks/useCaptureScreen";
import { AlertSheet } from "./AlertSheet";
import { CaptureLines } from "./CaptureLines";
import { CaptureToolbar } from "./CaptureToolbar";
import { ChevronDownIcon } from "./icons";
import { LiveOverlay } from "./LiveOverlay";
import { Recorder } from "./Recorder";
import { SummaryBar, SummaryPanel } from "./SummaryPanel";

export function CaptureScreen() {
  const screen = useCaptureScreen();
  const { app, kind, s, hasLines, recording, follow, setFollow } = screen;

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
      <CaptureToolbar screen={screen} />

      <Recorder screen={screen} />

      {hasLines && <SummaryBar />}

      {s.tab === "summary" && hasLines ? <SummaryPanel /> : <CaptureLines screen={screen} />}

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
