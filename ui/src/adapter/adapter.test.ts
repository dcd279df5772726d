import { APP_PREFERENCE_DEFAULTS, useAppPreferences } from "../stores/appPreferences";
import { UI_PREFERENCE_DEFAULTS, useUiPreferences } from "../stores/uiPreferences";
import {
  coreEvent,
  fail,
  fakeCore,
  type FakeCore,
  pinRuntime,
  type PinnedRuntime,
  settle,
  stopFakeCores,
} from "../testing/fakeCore";
import type { AudioDevice } from "../backend";
import {
  createBrowserAdapter,
  createDesktopAdapter,
  installAdapter,
  ipcAdapter,
  type IpcAdapter,
  uninstallAdapter,
} from ".";
import { chooseDevices, routeLiveEngine } from "./routing";

const NOW = Date.UTC(2026, 0, 2, 3, 4, 5, 678);
const TAG = `live-${NOW}`;

const device = (id: string, name: string, isInput: boolean, isDefault = false): AudioDevice => ({
  id,
  name,
  isInput,
  isDefault,
});
const MIC_A = device("0", "Mic A", true, true);
const MIC_B = device("1", "Mic B", true);
const SPEAKERS = device("2", "Speakers", false, true);
const HDMI = device("3", "HDMI", false);
const DEVICES = [MIC_A, MIC_B, SPEAKERS, HDMI];

let runtime: PinnedRuntime;
beforeEach(() => {
  vi.useFakeTimers();
  runtime = pinRuntime({ random: [0.5] });
  useAppPreferences.setState({ ...APP_PREFERENCE_DEFAULTS, gpuDevices: [] });
  useUiPreferences.setState({ ...UI_PREFERENCE_DEFAULTS });
});
afterEach(() => {
  stopFakeCores();
  // Ends every session a test left running, so its relays hear nothing of the next test.
  coreEvent("live_session_ended", { wav_path: null, tag: null });
  runtime.restore();
  uninstallAdapter();
  vi.useRealTimers();
});

describe("capture routing", () => {
  it.each<[string, string, boolean, (string | null)[]]>([
    // family, requested model, batch → live engine, live variant, streaming engine, streaming variant
    ["whisper", "whisper-base", false, [null, null, null, null]],
    ["", "whisper-base", false, [null, null, null, null]],
    ["parakeet", "whisper-small", false, [null, null, null, null]],
    ["parakeet", "parakeet-tdt-v3", true, [null, null, null, null]],
    ["parakeet", "parakeet-tdt-v3", false, ["parakeet", "tdt-v3", null, null]],
    ["parakeet", "parakeet-other", false, ["parakeet", "tdt-v2", null, null]],
    ["sensevoice", "sensevoice-funasr-nano-int8", false, ["sensevoice", "funasr-nano-int8", null, null]],
    ["sensevoice", "sensevoice-small", false, ["sensevoice", "small", null, null]],
    ["moonshine", "moonshine-base-zh-q2026", false, ["moonshine", "base-zh-2026-02-27", null, null]],
    ["moonshine", "moonshine-base-en-q2026", false, ["moonshine", "base-en-2026-02-27", null, null]],
    ["moonshine", "moonshine-x", false, ["moonshine", "tiny-en-2026-02-27", null, null]],
    ["firered", "firered-asr2-ctc", false, ["firered", "ctc", null, null]],
    ["firered", "firered-asr2", false, ["firered", "enc-dec", null, null]],
    ["omnilingual", "omnilingual-300m-int8", false, ["omnilingual", "300m", null, null]],
    ["omnilingual", "omnilingual-1b-int8", false, ["omnilingual", "1b", null, null]],
    ["qwen3", "qwen3-asr-0.6b-int8", false, ["qwen3", "0.6b-int8", null, null]],
    ["canary", "canary-180m-flash", false, ["canary", null, null, null]],
    ["dolphin", "dolphin-base-int8", false, ["dolphin", null, null, null]],
    ["wenet", "wenet-yue-cantonese", false, ["wenet", null, null, null]],
    ["xasr", "x-asr-zh-en", false, ["xasr", null, null, null]],
    ["zipformer", "streaming-zipformer-zh-en", false, [null, null, "zipformer", "zh-en"]],
    ["zipformer", "streaming-x-asr-zh-en", false, [null, null, "zipformer", "x-zh-en"]],
    ["zipformer", "streaming-zipformer-en", false, [null, null, "zipformer", "en"]],
    ["nemotron", "streaming-nemotron-06b", false, [null, null, "nemotron", null]],
  ])(
    "family %j with %s (batch %s)",
    (family, modelId, batch, [liveEngine, liveVariant, streamingEngine, streamingVariant]) => {
      expect(routeLiveEngine(family, modelId, batch)).toEqual({
        liveEngine,
        liveVariant,
        streamingEngine,
        streamingVariant,
      });
    },
  );

  const stored = { micDevice: "Mic B", sysSource: "System Audio (all)" };
  it.each<[string, Parameters<typeof chooseDevices>[1], AudioDevice[], AudioDevice | null, AudioDevice | null]>([
    ["system audio: the default output", { mode: "system", ...stored }, DEVICES, null, SPEAKERS],
    ["system audio: a named output", { mode: "system", deviceId: "HDMI", ...stored }, DEVICES, null, HDMI],
    ["the stored microphone", { mode: "mic", ...stored }, DEVICES, MIC_B, null],
    ["a microphone that is gone: the default", { mode: "mic", ...stored, micDevice: "Old mic" }, DEVICES, MIC_A, null],
    [
      "a microphone that is gone, no default: the first",
      { mode: "mic", ...stored, micDevice: "x" },
      [MIC_B, MIC_A].map((d) => ({ ...d, isDefault: false })),
      { ...MIC_B, isDefault: false },
      null,
    ],
    [
      '"System Audio (all)" as microphone: loopback',
      { mode: "mic", ...stored, micDevice: "System Audio (all)" },
      DEVICES,
      null,
      SPEAKERS,
    ],
    ["an output named as microphone", { mode: "mic", ...stored, deviceId: "HDMI" }, DEVICES, null, HDMI],
    [
      "an output named, microphone only",
      { mode: "mic", ...stored, deviceId: "HDMI", micOnly: true },
      DEVICES,
      MIC_A,
      null,
    ],
  ])("%s", (_name, wish, devices, mic, output) => {
    expect(chooseDevices(devices, wish)).toEqual({ device: mic, outputDevice: output });
  });

  it.each<[string, Parameters<typeof chooseDevices>[1], string]>([
    ["system", { mode: "system", ...stored }, "No output device available for system-audio capture"],
    [
      "loopback",
      { mode: "mic", ...stored, micDevice: "System Audio (all)" },
      "No output device available for system-audio capture",
    ],
  ])("no output device for %s", (_name, wish, message) => {
    expect(() => chooseDevices([MIC_A], wish)).toThrow(message);
  });

  it("no microphone", () => {
    expect(() => chooseDevices([SPEAKERS], { mode: "mic", ...stored, micOnly: true })).toThrow("No microphone found");
  });
});

/** A core with devices, an installed Whisper model and a live session that starts. */
function liveCore(commands: Record<string, unknown> = {}): FakeCore {
  return fakeCore({
    commands: {
      get_audio_devices: DEVICES,
      get_models_folder: "/models",
      load_model: "ok",
      start_live_transcription: null,
      stop_live_transcription: null,
      get_default_recording_path: "/home/u/Documents/Orlavinth",
      move_file: null,
      ...commands,
    },
  });
}

const request = { mode: "mic", language: "German", asrModel: "whisper-small" };

describe("desktop adapter: starting", () => {
  it("loads the sidecar's Whisper model and starts the session with the settings", async () => {
    useAppPreferences.setState({
      micDevice: "Mic B",
      gpuDevices: [{ index: 2, name: "RTX", description: null, type: "cuda" }],
    });
    useUiPreferences.setState({
      computeDevice: "RTX",
      customVocab: "  Orlavinth ",
      maxBuffer: "30s",
      skipSilence: false,
      passWindowSec: 3,
      updateIntervalSec: 1.25,
      vadEnabled: true,
      vadModelPath: " /models/vad.bin ",
    });
    const core = liveCore();
    expect(await createDesktopAdapter().startCapture(request)).toEqual({ jobId: TAG });
    expect(core.commands()).toEqual([
      "get_audio_devices",
      "get_models_folder",
      "load_model",
      "start_live_transcription",
    ]);
    expect(core.callsOf("load_model")).toEqual([{ modelPath: "/models/whisper/ggml-small.bin", gpuDevice: 2 }]);
    expect(core.callsOf("start_live_transcription")).toEqual([
      {
        device: MIC_B,
        outputDevice: null,
        lang: "de",
        translate: false,
        diarizeModel: null,
        initPrompt: "Orlavinth",
        skipSilence: false,
        passWindowSec: 3,
        updateIntervalMs: 1250,
        maxBufferSec: 30,
        liveTranscribe: true,
        sessionTag: TAG,
        liveEngine: null,
        liveVariant: null,
        streamingEngine: null,
        streamingVariant: null,
        computeDevice: "RTX",
        vadModel: "/models/vad.bin",
        agreement: false,
      },
    ]);
    expect(core.emittedOf("capture:state")).toEqual([{ jobId: TAG, state: "recording", elapsedSecs: 0 }]);
  });

  it.each<[string, object, Record<string, unknown>]>([
    [
      "fast chunks",
      { fastChunks: true, language: "Auto Detect" },
      { passWindowSec: 1.5, updateIntervalMs: 1200, lang: null },
    ],
    ["a recording only", { batch: true, asrModel: "parakeet-tdt-v3" }, { liveTranscribe: false }],
  ])("%s", async (_name, extra, expected) => {
    useUiPreferences.setState({ maxBuffer: "none" });
    useAppPreferences.setState({ model: { ...APP_PREFERENCE_DEFAULTS.model, backend: "parakeet" } });
    const core = liveCore();
    await createDesktopAdapter().startCapture({ ...request, ...extra });
    expect(core.callsOf("start_live_transcription")[0]).toMatchObject({ maxBufferSec: 8, ...expected });
    if ("batch" in extra) expect(core.commands()).toEqual(["get_audio_devices", "start_live_transcription"]);
  });

  it("downloads a chunk engine's model first, and names the model when that fails", async () => {
    useAppPreferences.setState({
      model: { id: "parakeet-tdt-v3", name: "Parakeet TDT v3", size: "", langNote: "", backend: "parakeet" },
    });
    const core = liveCore({ "plugin:fs|exists": false, is_asr_archive_model: true, download_asr_model: null });
    await createDesktopAdapter().startCapture({ ...request, asrModel: "parakeet-tdt-v3" });
    expect(core.commands().filter((c) => !c.startsWith("plugin:"))).toEqual([
      "get_audio_devices",
      "get_models_folder",
      "is_asr_archive_model",
      "download_asr_model",
      "start_live_transcription",
    ]);
    expect(core.callsOf("start_live_transcription")[0]).toMatchObject({
      liveEngine: "parakeet",
      liveVariant: "tdt-v3",
    });

    stopFakeCores();
    liveCore({ "plugin:fs|exists": false, is_asr_archive_model: false, download_model: fail("error sending request") });
    await expect(createDesktopAdapter().startCapture({ ...request, asrModel: "parakeet-tdt-v3" })).rejects.toThrow(
      "Could not prepare parakeet-tdt-v3 for live transcription: error sending request",
    );
  });

  it("rejects with the core's error and relays nothing when the session does not start", async () => {
    const refusal = { code: "no_device", message: "No audio device selected. Please select a microphone or speaker." };
    const core = liveCore({ start_live_transcription: fail(refusal) });
    await expect(createDesktopAdapter().startCapture(request)).rejects.toEqual(refusal);
    core.emit("live_segment", { text: "late", start: 0, end: 1, speaker: null });
    await runtime.advance(3000);
    expect(core.emitted).toEqual([]);
  });

  it("refuses a second capture while one is starting or current, without asking the core", async () => {
    const core = liveCore();
    const adapter = createDesktopAdapter();
    const first = adapter.startCapture(request);
    const already = { code: "already_active", message: "Live transcription is already running" };
    await expect(adapter.startCapture(request)).rejects.toMatchObject(already);
    await first;
    await expect(adapter.startCapture(request)).rejects.toMatchObject(already);
    expect(core.callsOf("load_model").length).toBe(1);
    expect(core.callsOf("start_live_transcription").length).toBe(1);
    expect(adapter.isCapturing()).toBe(true);
  });
});

describe("desktop adapter: a running session", () => {
  async function started(): Promise<{ core: FakeCore; adapter: IpcAdapter }> {
    const core = liveCore();
    const adapter = createDesktopAdapter();
    await adapter.startCapture(request);
    core.emitted.length = 0;
    return { core, adapter };
  }

  it("relays the live events under the job id and ticks every second", async () => {
    const { core } = await started();
    core.emit("live_segment", { text: "  ", start: 0, end: 1, speaker: null });
    core.emit("live_segment", { text: " Hallo", start: 0.5, end: 2, speaker: null });
    core.emit("live_segment", { text: "Welt", start: 2, end: 3, speaker: 1 });
    core.emit("live_partial", {});
    core.emit("live_level", { rms: null });
    core.emit("live_error", { message: "No speech detected" });
    await runtime.advance(2000);
    expect(core.emitted.map((e) => [e.event, e.payload])).toEqual([
      ["transcript:final", { jobId: TAG, segment: { id: `seg-${NOW}-iiiiii`, start: 0.5, end: 2, text: " Hallo" } }],
      [
        "transcript:final",
        {
          jobId: TAG,
          segment: {
            id: `seg-${NOW}-iiiiii`,
            start: 2,
            end: 3,
            text: "Welt",
            speaker: 1,
          },
        },
      ],
      ["transcript:partial", { jobId: TAG, segmentId: "live-partial", text: "" }],
      ["capture:level", { jobId: TAG, rms: null }],
      ["transcribe:error", { jobId: TAG, message: "No speech detected" }],
      ["capture:state", { jobId: TAG, state: "recording", elapsedSecs: 1 }],
      ["capture:state", { jobId: TAG, state: "recording", elapsedSecs: 2 }],
    ]);
  });

  it("ends when the core ends the session: stopped with the elapsed time, then silence", async () => {
    const { core, adapter } = await started();
    await runtime.advance(2400);
    core.emit("live_session_ended", { wav_path: "/tmp/x.wav", tag: "live-1" });
    core.emit("live_session_ended", { wav_path: "/tmp/s.wav", tag: TAG });
    await runtime.advance(3000);
    core.emit("live_level", { rms: 0.3 });
    await settle();
    expect(core.emitted.map((e) => e.payload).slice(2)).toEqual([{ jobId: TAG, state: "stopped", elapsedSecs: 2 }]);
    // The audio of the session that ended on its own is still kept on stop.
    expect(await adapter.stopCapture("any", { keepAudio: true })).toEqual({
      wavPath: "/home/u/Documents/Orlavinth/Recording_2026-01-02T03-04-11.wav",
    });
  });

  it("keeps relaying the last segments after stop until the session has ended", async () => {
    const { core, adapter } = await started();
    const stopped = adapter.stopCapture("dictation", { keepAudio: "dictation" });
    await settle();
    expect(adapter.isCapturing()).toBe(true);
    core.emit("live_segment", { text: "last words", start: 4, end: 5, speaker: null });
    core.emit("live_session_ended", { wav_path: "/tmp/day/2026.wav", tag: TAG });
    expect(await stopped).toEqual({ wavPath: "/home/u/Documents/Orlavinth/Dictation_2026-01-02T03-04-05.wav" });
    core.emit("live_segment", { text: "after the end", start: 6, end: 7, speaker: null });
    await runtime.advance(1000);
    expect(core.emitted.map((e) => e.event)).toEqual(["capture:state", "transcript:final"]);
    expect(adapter.isCapturing()).toBe(false);
    expect(core.emitted[0].payload).toEqual({ jobId: TAG, state: "stopped", elapsedSecs: 0 });
    expect(core.callsOf("move_file")).toEqual([
      { src: "/tmp/day/2026.wav", dst: "/home/u/Documents/Orlavinth/Dictation_2026-01-02T03-04-05.wav" },
    ]);
    // The next capture may start.
    await adapter.startCapture(request);
  });

  it("after a stop, waits for the session's end and for its last lines to come back to this page", async () => {
    const { core, adapter } = await started();
    const heard: string[] = [];
    adapter.listen("transcript:final", (p) => heard.push(p.segment.text));
    await settle();
    await adapter.stopCapture("dictation");
    let ended = false;
    const waiting = adapter.whenEnded!().then(() => (ended = true));
    // The last line and the end arrive together; the relayed line comes back after the emit's reply, as the
    // core delivers it.
    core.answer("plugin:event|emit", ({ event, payload }: Record<string, unknown>) => {
      setTimeout(() => coreEvent(String(event), payload), 5);
      return null;
    });
    core.emit("live_segment", { text: "last words", start: 4, end: 5, speaker: null });
    core.emit("live_session_ended", { wav_path: null, tag: TAG });
    await settle();
    expect(ended).toBe(false);
    await runtime.advance(5);
    await waiting;
    expect(heard).toEqual(["last words"]);
    // A session that is over is waited for no longer.
    await adapter.whenEnded!();
  });

  it("waits for a stopped session's end however late the core sends it, and keeps its last words", async () => {
    const { core, adapter } = await started();
    const heard: string[] = [];
    adapter.listen("transcript:final", (p) => heard.push(p.segment.text));
    await settle();
    let stopped: unknown = "waiting";
    void adapter.stopCapture("dictation", { keepAudio: "dictation" }).then((r) => (stopped = r));
    let ended = false;
    void adapter.whenEnded!().then(() => (ended = true));
    // A slow machine: the last chunk is recognised minutes after the stop, within the core's own bound.
    await runtime.advance(300_000);
    expect([stopped, ended, adapter.isCapturing()]).toEqual(["waiting", false, true]);
    core.emit("live_segment", { text: "last words", start: 4, end: 5, speaker: null });
    core.emit("live_session_ended", { wav_path: "/tmp/day/late.wav", tag: TAG });
    await runtime.advance(0);
    expect(ended).toBe(true);
    expect(heard).toEqual(["last words"]);
    expect(stopped).toEqual({ wavPath: "/home/u/Documents/Orlavinth/Dictation_2026-01-02T03-09-05.wav" });
    expect(adapter.isCapturing()).toBe(false);
    expect(runtime.logs).toEqual([]);
  });

  it("a start the core refuses leaves nothing to wait for", async () => {
    liveCore({ start_live_transcription: fail({ code: "no_model", message: "Please load model first" }) });
    const adapter = createDesktopAdapter();
    await expect(adapter.startCapture(request)).rejects.toEqual({
      code: "no_model",
      message: "Please load model first",
    });
    await adapter.whenEnded!();
    expect(await adapter.stopCapture("dictation", { keepAudio: "dictation" })).toEqual({ wavPath: null });
  });

  it.each<[string, Record<string, unknown>, object | undefined, string | null, string | null, string[]]>([
    ["without keeping the audio", {}, undefined, "/tmp/s.wav", null, []],
    [
      "a system capture's audio",
      {},
      { keepAudio: true },
      "/tmp/s.wav",
      "/home/u/Documents/Orlavinth/Live_2026-01-02T03-04-05.wav",
      [],
    ],
    [
      "a move that fails",
      { move_file: fail("Permission denied") },
      { keepAudio: true },
      "/tmp/s.wav",
      "/tmp/s.wav",
      ["warn could not move session WAV out of temp (keeping temp path): Permission denied"],
    ],
    [
      "a session that ends without its audio",
      {},
      { keepAudio: true },
      null,
      null,
      [`warn session WAV was not produced; History playback unavailable for ${TAG}`],
    ],
  ])("stop %s", async (_name, commands, options, endedWith, wavPath, logs) => {
    const core = liveCore(commands);
    const adapter = createDesktopAdapter();
    await adapter.startCapture({ ...request, mode: "system" });
    const stopped = adapter.stopCapture(TAG, options);
    await settle();
    core.emit("live_session_ended", { wav_path: endedWith, tag: TAG });
    expect(await stopped).toEqual({ wavPath });
    expect(runtime.logs).toEqual(logs);
  });

  it.each([
    ["the audio that fitted", "/tmp/s.wav", "/home/u/Documents/Orlavinth/Live_2026-01-02T03-04-05.wav"],
    ["no audio", null, null],
  ])("stop a session on a full disk hands over %s and why", async (_name, endedWith, wavPath) => {
    const core = liveCore();
    const adapter = createDesktopAdapter();
    await adapter.startCapture({ ...request, mode: "system" });
    const stopped = adapter.stopCapture(TAG, { keepAudio: true });
    await settle();
    const audioError = "The disk is full: the recording stopped at 00:01.";
    core.emit("live_session_ended", { wav_path: endedWith, tag: TAG, audio_error: audioError });
    expect(await stopped).toEqual({ wavPath, audioError });
  });

  it.each([
    ["after its end has come", true],
    ["when the refusal overtakes its end", false],
  ])("hands over the audio of a session the core ended on its own %s", async (_name, endFirst) => {
    const { core, adapter } = await started();
    core.answer(
      "stop_live_transcription",
      fail({ code: "not_active", message: "No live transcription session is running" }),
    );
    const end = () => core.emit("live_session_ended", { wav_path: "/tmp/day/lost.wav", tag: TAG });
    if (endFirst) end();
    await settle();
    const stopped = adapter.stopCapture("any", { keepAudio: true });
    await settle();
    if (!endFirst) end();
    expect(await stopped).toEqual({ wavPath: "/home/u/Documents/Orlavinth/Recording_2026-01-02T03-04-05.wav" });
    expect(core.callsOf("move_file")).toEqual([
      { src: "/tmp/day/lost.wav", dst: "/home/u/Documents/Orlavinth/Recording_2026-01-02T03-04-05.wav" },
    ]);
    expect(adapter.isCapturing()).toBe(false);
  });

  it("a failed stop still reports stopped and drops the relays, then rejects", async () => {
    const unreachable = "the core did not answer";
    const { core, adapter } = await started();
    core.answer("stop_live_transcription", fail(unreachable));
    await expect(adapter.stopCapture(TAG)).rejects.toEqual(unreachable);
    core.emit("live_segment", { text: "x", start: 0, end: 1, speaker: null });
    await runtime.advance(1000);
    expect(core.emitted.map((e) => e.payload)).toEqual([{ jobId: TAG, state: "stopped", elapsedSecs: 0 }]);
  });
});

describe("installation and the browser adapter", () => {
  it("fails before installation and picks the adapter by shell", () => {
    expect(() => ipcAdapter()).toThrow("IPC adapter not initialised");
    fakeCore({ desktop: false });
    const browser = installAdapter();
    expect(ipcAdapter()).toBe(browser);
  });

  it("makes up a capture: ticks, levels and demonstration lines, until stopped", async () => {
    const adapter = createBrowserAdapter();
    const seen: [string, unknown][] = [];
    for (const name of ["capture:state", "capture:level", "transcript:final"] as const) {
      adapter.listen(name, (p) => seen.push([name, p]));
    }
    expect(await adapter.startCapture(request)).toEqual({ jobId: "mock-1" });
    await runtime.advance(2600);
    await adapter.stopCapture("mock-1");
    await runtime.advance(5000);
    expect(seen.map(([name, p]) => [name, (p as { elapsedSecs?: number }).elapsedSecs])).toEqual([
      ["capture:state", 0],
      ["capture:level", undefined],
      ["capture:state", 1],
      ["capture:level", undefined],
      ["capture:state", 2],
      ["transcript:final", undefined],
      ["capture:state", 2],
    ]);
    expect(seen[1][1]).toEqual({ jobId: "mock-1", rms: 0.5 });
    expect(seen[5][1]).toMatchObject({ jobId: "mock-1", segment: { id: "seg-1", start: 2, end: 5, speaker: 1 } });
    expect(seen[6][1]).toEqual({ jobId: "mock-1", state: "stopped", elapsedSecs: 2 });
    expect(await adapter.startCapture(request)).toEqual({ jobId: "mock-2" });
    await adapter.stopCapture("mock-2");
  });
});
