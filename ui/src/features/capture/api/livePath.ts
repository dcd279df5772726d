// The Live screen's path after Stop: its own lines are saved as they are, then labelled by speaker and summarised.
import type { StopResult } from "../../../adapter";
import { DEFAULT_SUMMARY_PROMPT, diarizeSavedLines, emitEvent, messageOf } from "../../../backend";
import { log } from "../../../runtime";
import type { CaptureMode, LiveTranscriptStore } from "../../../stores/liveTranscript";
import { useUiPreferences } from "../../../stores/uiPreferences";
import { aliasRunKey } from "../../../voices";
import { lineSeconds, type TakenSession } from "./session";
import { emitQuietly, live, prefs, session, frozenNow } from "./flowSupport";
import { detachSessionListeners, endInto, endingLines } from "./sessionListeners";
import { saveCaptureSession } from "./saving";
import { startSessionSummary } from "./sessionSummary";

/** A Live capture as Stop leaves it: its kept audio to come, the arrival of its last lines, its own lines. */
export interface StoppedCapture {
  result: Promise<StopResult | null>;
  lastLines: Promise<void>;
  own: LiveTranscriptStore;
}

/**
 * The Live screen's path. The lines are taken from the session's own copy once the capture has ended and handed
 * over its audio and its last lines, so words spoken just before Stop are kept; then speakers may be labelled, and
 * the session saved.
 */
export async function livePath(
  stopped: StoppedCapture,
  elapsedAtStop: number,
  mode: CaptureMode,
  generation: number,
): Promise<void> {
  const diarize = prefs().diarize;
  const result = await stopped.result;
  const audio = result?.wavPath ?? null;
  await stopped.lastLines;
  if (endingLines() === stopped.own) endInto(null);
  const mine = () => session.getState().generation === generation;
  if (mine()) {
    // Later warnings of the session may have taken the banner since the disk filled.
    if (result?.audioError) session.setState({ banner: result.audioError });
    session.setState({ endingJobId: null });
    detachSessionListeners();
    live().finalize(frozenNow());
  }
  const own = stopped.own.getState();
  const taken: TakenSession = {
    lines: own.lines,
    elapsed: elapsedAtStop || own.elapsed,
    speakerNames: { ...own.speakerNames },
  };
  try {
    if (audio && diarize && taken.lines.length > 0) await labelSpeakers(audio, taken, mine);
    const saved = await saveCaptureSession(mode, audio, taken, mine());
    if (!saved) return;
    if (audio) aliasRunKey(saved.record.id, audio);
    if (!mine()) return;
    session.setState({ fileBase: saved.base });
    await startSessionSummary(DEFAULT_SUMMARY_PROMPT, true);
  } catch (error) {
    log.warn("could not save live session:", error);
  }
}

async function labelSpeakers(audio: string, taken: TakenSession, mine: () => boolean): Promise<void> {
  session.setState({ detecting: true });
  try {
    const ui = useUiPreferences.getState();
    const { labels, names } = await diarizeSavedLines(
      audio,
      taken.lines.map((l) => ({ id: l.id, start: lineSeconds(l.t) })),
      { segModel: ui.segModel, embModel: ui.embModel, maxSpeakers: ui.maxSpeakers, device: ui.computeDevice },
    );
    const byId = new Map(labels.map((l) => [l.id, l.speaker]));
    taken.lines = taken.lines.map((l) => (byId.has(l.id) ? { ...l, sp: byId.get(l.id) } : l));
    if (mine()) {
      for (const l of labels) live().setSpeaker(l.id, l.speaker);
      for (const [n, name] of Object.entries(names)) live().setSpeakerName(Number(n), name);
    }
    taken.speakerNames = { ...taken.speakerNames, ...names };
  } catch (error) {
    emitQuietly(emitEvent("system:warning", { message: `Speaker detection didn't run: ${messageOf(error)}` }));
  } finally {
    session.setState({ detecting: false });
  }
}
