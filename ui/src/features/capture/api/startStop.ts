// The record button: a capture starts and stops here, and Stop hands it to the Record or the Live path.
import { ipcAdapter, type StopResult } from "../../../adapter";
import { isDesktopShell } from "../../../backend";
import { createLiveTranscript, type CaptureMode } from "../../../stores/liveTranscript";
import { afterStop, captureRequest, modeOf, SCREEN_RESET, startFailureText, type CaptureKind } from "./session";
import { live, prefs, session, frozenNow } from "./flowSupport";
import { attachSessionListeners, detachSessionListeners, endInto } from "./sessionListeners";
import { recordPath } from "./recordPath";
import { livePath } from "./livePath";

/**
 * The record button: Stop while a capture runs, else Start. Decided by the session as it is at the press, not as
 * the screen last drew it, so quick presses neither stop a capture twice nor start over one that is stopping.
 */
export function pressRecord(kind: CaptureKind): void {
  if (session.getState().jobId !== null) void stopSession(kind);
  else void startSession(kind);
}

/**
 * Starts a capture for the Record or the Live screen. While a start is on its way, or a stopped session has not
 * ended yet, a Start that still gets here (a press racing the screen) is refused without a word rather than queued:
 * the stopped session's lines stay where they are, and no capture runs that the screen does not show as running,
 * so nothing said after such a press is lost unseen.
 */
export async function startSession(kind: CaptureKind): Promise<void> {
  const s = session.getState();
  if (s.jobId !== null || s.starting || afterStop(s)) return;
  const mode = modeOf(kind);
  live().reset();
  live().setMode(mode);
  session.setState({
    ...SCREEN_RESET,
    fileBase: null,
    summaryJob: null,
    postJobId: null,
    endingJobId: null,
    starting: true,
    batch: kind === "record",
    generation: s.generation + 1,
  });
  live().setRecording(true);
  try {
    attachSessionListeners();
    const { jobId } = await ipcAdapter().startCapture(captureRequest(kind, prefs()));
    session.setState({ jobId, starting: false });
  } catch (error) {
    session.setState({ starting: false });
    live().setRecording(false);
    detachSessionListeners();
    const text = startFailureText(error);
    setTimeout(() => session.setState({ alert: text }), 100);
  }
}

/** Stops the running capture and hands it to its post-stop path; resolves when that path has ended. */
export async function stopSession(kind: CaptureKind): Promise<void> {
  const s = session.getState();
  const jobId = s.jobId;
  if (jobId === null) return;
  const adapter = ipcAdapter();
  const pending: Promise<StopResult | null> = adapter.stopCapture(jobId, { keepAudio: true }).then(
    (r) => r ?? null,
    () => null,
  );
  // Asked now, so it is this capture's last lines that are waited for, not those of one started later.
  const lastLines = adapter.whenEnded?.() ?? Promise.resolve();
  const elapsed = live().elapsed;
  const mode: CaptureMode = live().mode ?? modeOf(kind);
  session.setState({ jobId: null, tab: "transcript", endingJobId: s.batch ? null : jobId });
  live().setRecording(false);
  if (!isDesktopShell()) {
    detachSessionListeners();
    live().finalize(frozenNow());
    return;
  }
  if (s.batch) {
    await recordPath(pending, elapsed, mode);
    return;
  }
  const own = createLiveTranscript();
  const { lines, speakerNames } = live();
  own.setState({ lines, speakerNames, elapsed, mode });
  endInto({ jobId, lines: own });
  await livePath({ result: pending, lastLines, own }, elapsed, mode, s.generation);
}

/** Whether the screen, when entered, shows a session still at work rather than a fresh one. */
export function sessionBusy(): boolean {
  const s = session.getState();
  return (
    live().recording ||
    s.jobId !== null ||
    s.starting ||
    s.transcribing ||
    s.endingJobId !== null ||
    (s.summaryJob !== null && !s.summaryJob.done)
  );
}
