// The session's listeners: its lines, partial text, time, level and warnings reach the window's stores through them.
import { ipcAdapter } from "../../../adapter";
import { emitEvent, isDesktopShell, translateText } from "../../../backend";
import { googleCode } from "../../../i18n/languages";
import type { LiveTranscriptStore } from "../../../stores/liveTranscript";
import { emitQuietly, live, prefs, session, type Off } from "./flowSupport";
import { stopSession } from "./startStop";

let sessionOff: Off | null = null;

/**
 * A stopped Live capture whose last lines are still on their way, with its own copy of its lines: the save takes
 * that copy, so nothing that happens to the screen's store meanwhile can cost the session a word.
 */
let ending: { jobId: string; lines: LiveTranscriptStore } | null = null;

/** Hands the session's last lines to a stopped capture's own copy (null: to nobody). */
export function endInto(next: typeof ending): void {
  ending = next;
}
export const endingLines = () => ending?.lines;

/** Whether a segment under this job id belongs to the session. */
function ownsJob(jobId: string): boolean {
  const s = session.getState();
  if (jobId === s.jobId || jobId === s.postJobId || jobId === s.endingJobId) return true;
  // A session's first lines may overtake the answer of its start.
  return s.starting && s.jobId === null && jobId.startsWith("live-");
}

function translateLine(id: string, text: string): void {
  const p = prefs();
  session.setState((s) => ({ pendingTranslations: s.pendingTranslations + 1 }));
  translateText(text, googleCode(p.language), googleCode(p.target), p.provider)
    .then((translation) => {
      live().setTranslation(id, translation);
      ending?.lines.getState().setTranslation(id, translation);
      emitQuietly(emitEvent("transcript:translation", { id, translation }));
    })
    .catch(() => {})
    .finally(() => session.setState((s) => ({ pendingTranslations: Math.max(0, s.pendingTranslations - 1) })));
}

/** Registers the session's listeners through the adapter, once; they stay until the session's work is done. */
export function attachSessionListeners(): void {
  if (sessionOff) return;
  const adapter = ipcAdapter();
  const offs = [
    adapter.listen("transcript:final", ({ jobId, segment }) => {
      if (ending?.jobId === jobId) ending.lines.getState().appendFinal(segment, jobId);
      if (!ownsJob(jobId)) return;
      const before = live().lines.length;
      live().appendFinal(segment, jobId);
      const added = live().lines.length > before;
      if (added && isDesktopShell() && prefs().translate && segment.text.trim())
        translateLine(segment.id, segment.text);
    }),
    adapter.listen("transcript:partial", (p) => {
      const { jobId } = session.getState();
      if (jobId !== null && p.jobId === jobId) live().setPartial(p.text);
    }),
    adapter.listen("capture:state", (p) => {
      const { jobId, batch } = session.getState();
      if (p.state === "recording" && (jobId === null || p.jobId === jobId)) live().setElapsed(p.elapsedSecs);
      // The core ended the running capture on its own (its audio input was lost, as its warning has said): it is
      // finished and saved as a stopped one is. After a Stop the capture is no longer running here.
      if (p.state === "stopped" && jobId !== null && p.jobId === jobId) {
        live().setElapsed(p.elapsedSecs);
        void stopSession(batch ? "record" : "live");
      }
    }),
    adapter.listen("capture:level", (p) => session.setState({ level: p.rms ?? 0 })),
    adapter.listen("transcribe:error", (p) => session.setState({ banner: p.message })),
  ];
  sessionOff = () => offs.forEach((off) => off());
}

export function detachSessionListeners(): void {
  const off = sessionOff;
  sessionOff = null;
  off?.();
}
