// The adapter inside the desktop shell: one capture at a time through the core's live session.
import {
  type CommandError,
  downloadModel,
  emitEvent,
  type EventName,
  type Events,
  getAudioDevices,
  getDefaultRecordingPath,
  getModelsFolder,
  gpuIndex,
  isNotActive,
  listModels,
  loadModel,
  messageOf,
  moveFile,
  onEvent,
  startLiveTranscription,
  stopLiveTranscription,
  whisperFile,
} from "../backend";
import { AUTO_DETECT, whisperCode } from "../i18n/languages";
import { localStamp, log, now, randomBase36 } from "../runtime";
import { useAppPreferences } from "../stores/appPreferences";
import { maxBufferSeconds, updateIntervalMs, useUiPreferences } from "../stores/uiPreferences";
import { chooseDevices, routeLiveEngine, type LiveEngine } from "./routing";
import type { CaptureRequest, IpcAdapter, StopOptions, StopResult } from "./types";

/** The core's own refusal of a second session, given before the core is asked. */
class AlreadyActive extends Error implements CommandError {
  readonly code = "already_active";
  constructor() {
    super("Live transcription is already running");
  }
}

type Off = () => void;

/** Subscribes and hands back an unsubscribe function at once. */
export function listenNow<K extends EventName>(name: K, handler: (payload: Events[K]) => void): Off {
  let off: Off | null = null;
  let cancelled = false;
  void onEvent(name, handler).then((unsubscribe) => {
    if (cancelled) unsubscribe();
    else off = unsubscribe;
  });
  return () => {
    cancelled = true;
    off?.();
  };
}

interface Session {
  tag: string;
  kind: "mic" | "system";
  startedAt: number;
  relays: Off[];
  ticker?: ReturnType<typeof setInterval>;
  /** Set once `stopCapture` told the core to stop; the relays stay for the last segments. */
  stopping: boolean;
  /** Final lines relayed, and those heard back in this page: the session is over once both agree. */
  relayed: number;
  heard: number;
  ended: boolean;
  heardBack?: Off;
  drained: Promise<void>;
  markDrained: () => void;
}

/** What a session's end hands over: its audio's temporary path and, when the core said, why it is missing or short. */
interface SessionEnd {
  path: string | null;
  audioError: string | null;
}

interface Waiter {
  ended: Promise<SessionEnd>;
  off: Off;
}

const elapsedSince = (startedAt: number) => Math.round((now() - startedAt) / 1000);

export function createDesktopAdapter(): IpcAdapter {
  let session: Session | null = null;
  // Reserved from the first step of a start, so two starts cannot both prepare and start a session.
  let starting = false;
  let waiter: Waiter | null = null;
  // The latest session, also once it has ended: the flows wait for its last lines.
  let last: Session | null = null;
  // Outlives the session: a session the core ended on its own still names its kept audio by kind.
  let lastKind: "mic" | "system" = "mic";

  const warnEmit = (p: Promise<void>) => void p.catch((e: unknown) => log.warn("could not emit event:", e));

  const drain = (s: Session) => {
    s.heardBack?.();
    s.markDrained();
  };
  const checkDrained = (s: Session) => {
    if (s.ended && s.heard >= s.relayed) drain(s);
  };

  const endSession = (s: Session) => {
    for (const off of s.relays) off();
    clearInterval(s.ticker);
    if (session === s) session = null;
    s.ended = true;
    checkDrained(s);
  };

  async function prepareModel(request: CaptureRequest, engine: LiveEngine): Promise<void> {
    if (engine.liveEngine === null && engine.streamingEngine === null) {
      const id = request.asrModel.startsWith("whisper") ? request.asrModel : "whisper-turbo";
      const modelPath = `${await getModelsFolder()}/${whisperFile(id)}`;
      const { computeDevice } = useUiPreferences.getState();
      await loadModel(modelPath, gpuIndex(computeDevice, useAppPreferences.getState().gpuDevices));
      return;
    }
    try {
      const listed = (await listModels()).find((m) => m.id === request.asrModel);
      if (listed && !listed.downloaded) await downloadModel(request.asrModel);
    } catch (error) {
      throw new Error(`Could not prepare ${request.asrModel} for live transcription: ${messageOf(error)}`, {
        cause: error,
      });
    }
  }

  async function subscribeWaiter(tag: string): Promise<void> {
    waiter?.off();
    let resolve!: (ended: SessionEnd) => void;
    const ended = new Promise<SessionEnd>((r) => (resolve = r));
    let off: Off = () => {};
    off = await onEvent("live_session_ended", (p) => {
      if (p.tag != null && p.tag !== tag) return;
      resolve({ path: p.wav_path ?? null, audioError: p.audio_error ?? null });
      off();
    });
    waiter = { ended, off };
  }

  async function subscribeRelays(s: Session): Promise<void> {
    const jobId = s.tag;
    // An emitted event comes back to every window after the command's reply: the session's last lines have
    // reached this page only once they are heard here.
    s.heardBack = await onEvent("transcript:final", (p) => {
      if (p.jobId !== jobId) return;
      s.heard += 1;
      checkDrained(s);
    });
    s.relays = await Promise.all([
      onEvent("live_segment", (p) => {
        if (!p.text.trim()) return;
        const segment = {
          id: `seg-${now()}-${randomBase36(6)}`,
          start: p.start,
          end: p.end,
          text: p.text,
          ...(p.speaker == null ? {} : { speaker: p.speaker }),
        };
        s.relayed += 1;
        void emitEvent("transcript:final", { jobId, segment }).catch((e: unknown) => {
          s.relayed -= 1;
          log.warn("could not emit event:", e);
          checkDrained(s);
        });
      }),
      onEvent("live_partial", (p) =>
        warnEmit(emitEvent("transcript:partial", { jobId, segmentId: "live-partial", text: p.text ?? "" })),
      ),
      onEvent("live_level", (p) => warnEmit(emitEvent("capture:level", { jobId, rms: p.rms }))),
      onEvent("live_error", (p) => warnEmit(emitEvent("transcribe:error", { jobId, message: p.message }))),
      onEvent("live_session_ended", (p) => {
        if (p.tag != null && p.tag !== jobId) return;
        // After our own stop the "stopped" state has been sent already.
        if (!s.stopping) {
          warnEmit(emitEvent("capture:state", { jobId, state: "stopped", elapsedSecs: elapsedSince(s.startedAt) }));
        }
        endSession(s);
      }),
    ]);
  }

  async function start(request: CaptureRequest): Promise<{ jobId: string }> {
    const app = useAppPreferences.getState();
    const ui = useUiPreferences.getState();
    const devices = chooseDevices(await getAudioDevices(), {
      mode: request.mode,
      deviceId: request.deviceId,
      micOnly: request.micOnly,
      micDevice: app.micDevice,
      sysSource: app.sysSource,
    });
    const batch = request.batch === true;
    const engine = routeLiveEngine(app.model.backend, request.asrModel, batch);
    if (!batch) await prepareModel(request, engine);

    let markDrained!: () => void;
    const drained = new Promise<void>((resolve) => (markDrained = resolve));
    const s: Session = {
      tag: `live-${now()}`,
      kind: request.mode === "system" ? "system" : "mic",
      startedAt: now(),
      relays: [],
      stopping: false,
      relayed: 0,
      heard: 0,
      ended: false,
      drained,
      markDrained,
    };
    session = s;
    last = s;
    lastKind = s.kind;
    await subscribeWaiter(s.tag);
    await subscribeRelays(s);
    const language = request.language;
    const vadPath = ui.vadModelPath.trim();
    try {
      await startLiveTranscription({
        ...devices,
        lang: language && language !== AUTO_DETECT ? whisperCode(language) : null,
        translate: false,
        diarizeModel: null,
        initPrompt: ui.customVocab.trim() || null,
        skipSilence: ui.skipSilence,
        passWindowSec: request.fastChunks ? 1.5 : ui.passWindowSec,
        updateIntervalMs: request.fastChunks ? 1200 : updateIntervalMs(ui.updateIntervalSec),
        maxBufferSec: maxBufferSeconds(ui.maxBuffer) || 8,
        liveTranscribe: !batch,
        sessionTag: s.tag,
        ...engine,
        computeDevice: ui.computeDevice || null,
        vadModel: ui.vadEnabled && vadPath ? vadPath : null,
        agreement: false,
      });
    } catch (error) {
      endSession(s);
      // No session, so no end will come for this waiter.
      waiter?.off();
      waiter = null;
      throw error;
    }
    warnEmit(emitEvent("capture:state", { jobId: s.tag, state: "recording", elapsedSecs: 0 }));
    s.ticker = setInterval(() => {
      warnEmit(
        emitEvent("capture:state", { jobId: s.tag, state: "recording", elapsedSecs: elapsedSince(s.startedAt) }),
      );
    }, 1000);
    return { jobId: s.tag };
  }

  return {
    listen: listenNow,
    isCapturing: () => session !== null,

    // No limit of its own: the core always ends a stopped session, within its own bound for the recognition
    // still running, and a limit here would drop the last words of a slow machine.
    async whenEnded() {
      await last?.drained;
    },

    async startCapture(request) {
      // One session at a time: a second start would orphan the first one's relays and audio.
      if (session || starting) throw new AlreadyActive();
      starting = true;
      try {
        return await start(request);
      } finally {
        starting = false;
      }
    },

    async stopCapture(_jobId, options: StopOptions = {}): Promise<StopResult> {
      const s = session;
      let failure: { error: unknown } | undefined;
      try {
        await stopLiveTranscription();
      } catch (error) {
        // The core ended the session on its own (its audio input was lost): its end and its audio come as for a
        // stop, and the answer may overtake that end.
        if (!(waiter && isNotActive(error))) failure = { error };
      }
      if (s && !s.stopping) {
        warnEmit(emitEvent("capture:state", { jobId: s.tag, state: "stopped", elapsedSecs: 0 }));
        clearInterval(s.ticker);
        // The last segments arrive after the stop: keep relaying until the core says the session has ended.
        s.stopping = true;
        if (failure) endSession(s);
      }
      if (failure) throw failure.error;

      const w = waiter;
      waiter = null;
      if (!options.keepAudio || !w) {
        w?.off();
        return { wavPath: null };
      }
      // The audio comes with the session's end, however late that is.
      const { path: tempPath, audioError } = await w.ended;
      w.off();
      const kept = (wavPath: string | null): StopResult => (audioError ? { wavPath, audioError } : { wavPath });
      if (!tempPath) {
        if (s) log.warn("session WAV was not produced; History playback unavailable for", s.tag);
        return kept(null);
      }
      const kind = options.keepAudio === "dictation" ? "Dictation" : lastKind === "system" ? "Live" : "Recording";
      try {
        const folder = await getDefaultRecordingPath();
        const dst = `${folder}/${kind}_${localStamp()}.wav`;
        await moveFile(tempPath, dst);
        return kept(dst);
      } catch (error) {
        log.warn("could not move session WAV out of temp (keeping temp path):", error);
        return kept(tempPath);
      }
    },
  };
}
