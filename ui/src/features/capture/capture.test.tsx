import "fake-indexeddb/auto";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { createDesktopAdapter, installAdapter, uninstallAdapter } from "../../adapter";
import { getTranscript, listHistory, type SummaryModelInfo } from "../../backend";
import { useAppPreferences } from "../../stores/appPreferences";
import { useLiveTranscript } from "../../stores/liveTranscript";
import { fail, fakeCore, pinRuntime, stopFakeCores, type FakeCore, type PinnedRuntime } from "../../testing/fakeCore";
import { freshState } from "../testing/screens";
import { EXTRACTION_PASSES, NOTHING_TO_TRANSCRIBE, resetCaptureListeners } from "./api/flows";
import {
  chooseSummaryModel,
  saysNone,
  sessionRecord,
  sessionTitle,
  startFailureText,
  statusText,
  useCaptureSession,
} from "./api/session";
import { CaptureScreen } from "./components/CaptureScreen";
import { meterStep } from "./components/LevelMeter";
import { draggedTo } from "./components/LiveOverlay";
import { flowingBody } from "./components/Lines";

const flush = (ms = 30) => act(() => new Promise<void>((r) => setTimeout(r, ms)));
const NOW = Date.UTC(2026, 0, 2, 3, 4, 5, 678);
const TAG = `live-${NOW}`;
const WAV = "/tmp/live_full_1.wav";
const KEPT = "/docs/Orlavinth";

const model = (id: string, downloaded: boolean): SummaryModelInfo => ({
  id,
  name: id,
  sizeLabel: "",
  note: "",
  rec: false,
  downloaded,
  isTranslation: false,
});

describe("capture rules", () => {
  it.each([
    ["live", "idle", "", 0, "Ready to capture"],
    ["record", "idle", "", 0, "Ready to record"],
    ["record", "recording", "", 0, "Recording"],
    ["live", "recording", "", 0, "Capturing system audio"],
    ["record", "transcribing", "downloading-model", 0.426, "Downloading model… 43%"],
    ["record", "transcribing", "preparing-speakers", 0.9, "Preparing speaker models…"],
    ["record", "transcribing", "diarizing", 0.95, "Detecting speakers…"],
    ["record", "transcribing", "", 0.5, "Transcribing… 50%"],
    ["live", "detecting", "", 0, "Detecting speakers…"],
    ["live", "finished", "", 0, "Finished"],
  ] as const)("%s %s %s reads %j", (kind, state, stage, progress, text) => {
    expect(statusText(kind, state, stage, progress)).toBe(text);
  });

  it("replaces a refusal of a second session by the advice to stop the first", () => {
    const still = "A live session is still running. Please stop it (or restart Orlavinth) and try again.";
    expect(startFailureText({ code: "already_active", message: "busy" })).toBe(
      `Failed to start live transcription:\n${still}`,
    );
    expect(startFailureText(new Error("Session ALREADY RUNNING here"))).toContain(still);
    expect(startFailureText("No microphone found")).toBe("Failed to start live transcription:\nNo microphone found");
  });

  it("reads an extraction answer of only none as nothing", () => {
    for (const none of ["NONE", "none.", "(None)", "( none ).", " None "]) expect(saysNone(none), none).toBe(true);
    for (const some of ["- none of us agreed", "nothing", "- [ ] ship it"]) expect(saysNone(some), some).toBe(false);
  });

  it("takes the preferred summary model when downloaded, else the first downloaded one", () => {
    const list = [model("a", false), model("b", true), model("c", true)];
    expect(chooseSummaryModel(list, "c")).toBe("c");
    expect(chooseSummaryModel(list, "a")).toBe("b");
    expect(chooseSummaryModel([model("a", false)], "a")).toBeNull();
  });

  it("builds the history record of a session", () => {
    const lines = [
      { key: "k1", id: "s1", t: "00:01", o: "hello", sp: 2, x: " " },
      { key: "k2", id: "", t: "01:05", o: "world", x: "monde" },
    ];
    const record = sessionRecord(
      { lines, elapsed: 70, speakerNames: { 2: "Ann" } },
      {
        id: "live-1",
        createdAt: "2026-01-02T03:04:05.678Z",
        title: "T",
        mode: "mic",
        mediaPath: "/a.wav",
        language: "Auto Detect",
        asrModel: "whisper-base",
        translate: false,
        target: "French",
      },
    );
    expect(record).toMatchObject({
      source: "record",
      durationSecs: 70,
      translated: true,
      targetLanguage: null,
      diarized: true,
      speakerCount: 2,
      speakerNames: { 2: "Ann" },
      mediaPath: "/a.wav",
    });
    expect(record.segments).toEqual([
      { id: "s1", start: 1, end: 1, text: "hello", translation: " ", speaker: 2 },
      { id: "seg-1", start: 65, end: 65, text: "world", translation: "monde", speaker: null },
    ]);
    expect(sessionTitle("system", NOW, "en-US")).toBe("Live capture — Jan 2, 3:04 AM");
  });

  it("moves the meter one bar per step, flat when inactive or silent, and keeps the overlay off the edges", () => {
    const start = { values: [0.5, 0.5, 0.5], smoothed: 0.5 };
    expect(meterStep(start, false, 1, 0.3)).toEqual({ values: [0.5, 0.5, 0], smoothed: 0 });
    const loud = meterStep(start, true, 1, 0);
    expect(loud.smoothed).toBeCloseTo(0.5 * 0.55 + 0.45);
    expect(loud.values[2]).toBeCloseTo(loud.smoothed * 0.72);
    let quiet = { values: [0, 0, 0], smoothed: 0 };
    for (let i = 0; i < 3; i++) quiet = meterStep(quiet, true, 0, 0.9);
    expect(quiet.values).toEqual([0, 0, 0]);
    expect(draggedTo({ x: 760, y: 70 }, -900, -100)).toEqual({ x: 8, y: 8 });
    expect(
      flowingBody(
        [{ o: " a " }, { o: "" }, { o: "b" }, { o: "last" }].map((l, i) => ({
          key: `${i}`,
          id: `${i}`,
          t: "00:00",
          ...l,
        })),
      ),
    ).toBe("a b");
  });
});

describe("capture screens", () => {
  let core: FakeCore;
  let runtime: PinnedRuntime;
  let summaryAnswers: string[];

  beforeEach(() => {
    freshState();
    useCaptureSession.setState(useCaptureSession.getInitialState(), true);
    runtime = pinRuntime({ now: NOW, random: Array.from({ length: 200 }, (_, i) => (i * 0.618) % 1) });
    summaryAnswers = [];
  });
  afterEach(() => {
    resetCaptureListeners();
    core?.emit("live_session_ended", { wav_path: null, tag: null });
    stopFakeCores();
    uninstallAdapter();
    runtime.restore();
  });

  /** A core with one output device, one microphone, an installed Whisper model and a language model. */
  function desktop(commands: Record<string, unknown> = {}) {
    core = fakeCore({
      commands: {
        get_audio_devices: [
          { id: "1", name: "Test-Mic", isInput: true, isDefault: true },
          { id: "2", name: "Test-Sink", isInput: false, isDefault: true },
        ],
        get_models_folder: "/models",
        load_model: "ok",
        start_live_transcription: null,
        stop_live_transcription: () => {
          setTimeout(() => core.emit("live_session_ended", { wav_path: WAV, tag: TAG }), 5);
          return null;
        },
        get_default_recording_path: KEPT,
        move_file: null,
        translate_text: (args: Record<string, unknown>) => `fr:${(args.req as { text: string }).text}`,
        list_summary_models: [model("qwen3-0.6b-q8", true)],
        // Each summary job answers at once by its events, a token then the whole text.
        summarize: (args: Record<string, unknown>) => {
          const { jobId } = args.req as { jobId: string };
          const text = summaryAnswers.shift() ?? "";
          setTimeout(() => {
            core.emit("summary:token", { jobId, text });
            core.emit("summary:done", { jobId, text });
          }, 1);
          return jobId;
        },
        ...commands,
      },
      files: { "/models/whisper/ggml-base.bin": "" },
    });
    installAdapter(createDesktopAdapter());
  }

  const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
  const segment = (text: string, start: number) =>
    core.emit("live_segment", { text, start, end: start + 1, speaker: null });

  it("shows live lines with their translations, saves the session with its audio and files, then summarises it", async () => {
    desktop();
    summaryAnswers = ["Key points here", "- [ ] Ann ships it", "(none)."];
    useAppPreferences.setState({ screen: "live", translate: true, target: "French" });
    render(<CaptureScreen />);
    await flush();
    press("Start capture");
    await flush();
    expect(core.callsOf("start_live_transcription")[0]).toMatchObject({ outputDevice: { name: "Test-Sink" } });
    expect(screen.getByRole("status").textContent).toBe("Capturing system audio");

    segment("we agreed to ship it", 1);
    segment("We agreed to ship it ", 2);
    segment("thank you", 65);
    await flush();
    expect(useLiveTranscript.getState().lines.map((l) => [l.t, l.o, l.x])).toEqual([
      ["00:01", "we agreed to ship it", "fr:we agreed to ship it"],
      ["01:05", "thank you", "fr:thank you"],
    ]);
    expect(core.emittedOf("transcript:translation")).toHaveLength(2);

    press("Stop transcription");
    await flush(100);
    expect(screen.getByRole("status").textContent).toBe("Finished");
    await act(() => vi.waitFor(() => expect(core.callsOf("summarize")).toHaveLength(3)));
    await flush(100);
    const [entry] = await listHistory();
    const saved = await getTranscript(entry.id);
    expect(saved).toMatchObject({
      source: "live",
      translated: true,
      targetLanguage: "French",
      summarized: true,
      summary: "Key points here\n\n## Action Items\n- [ ] Ann ships it",
    });
    expect(saved.mediaPath).toMatch(/^\/docs\/Orlavinth\/Live_.*\.wav$/);
    expect(saved.segments.map((s) => s.translation)).toEqual(["fr:we agreed to ship it", "fr:thank you"]);
    const base = saved.mediaPath!.slice(0, -4);
    expect(core.files.get(`${base}_en.txt`)).toBe("we agreed to ship it\nthank you\n");
    expect(core.files.get(`${base}_summary.txt`)).toBe("Key points here\n\n## Action Items\n- [ ] Ann ships it\n");
    expect(core.callsOf("summarize").map((a) => (a.req as { prompt: string }).prompt)).toEqual([
      "Summarize this transcript as concise key points, then a short list of action items. Use markdown.",
      EXTRACTION_PASSES[0].prompt,
      EXTRACTION_PASSES[1].prompt,
    ]);

    fireEvent.click(screen.getByRole("button", { name: "AI Summary" }));
    expect(screen.getByLabelText("AI Summary").textContent).toContain("## Action Items");
  });

  it("keeps the session's last line that arrives after Stop", async () => {
    desktop({
      stop_live_transcription: () => {
        setTimeout(() => {
          segment("last words", 3);
          setTimeout(() => core.emit("live_session_ended", { wav_path: null, tag: TAG }), 5);
        }, 5);
        return null;
      },
    });
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    press("Start capture");
    await flush();
    segment("first words", 1);
    await flush();
    press("Stop transcription");
    await flush(100);
    const [entry] = await listHistory();
    expect((await getTranscript(entry.id)).segments.map((s) => s.text)).toEqual(["first words", "last words"]);
  });

  it("drops an unfinished summary when the next capture starts, and keeps the earlier record without it", async () => {
    const jobs: string[] = [];
    desktop({
      summarize: (args: Record<string, unknown>) => {
        const { jobId } = args.req as { jobId: string };
        jobs.push(jobId);
        return jobId;
      },
    });
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    press("Start capture");
    await flush();
    segment("first session", 1);
    await flush();
    press("Stop transcription");
    await act(() => vi.waitFor(() => expect(jobs).toHaveLength(1)));
    const [first] = await listHistory();
    press("Start capture");
    await flush();
    core.emit("summary:token", { jobId: jobs[0], text: "late" });
    core.emit("summary:done", { jobId: jobs[0], text: "late" });
    await flush(50);
    expect(useCaptureSession.getState()).toMatchObject({ summaryText: "", summaryJob: null });
    expect((await getTranscript(first.id)).summary).toBeNull();
    expect(core.callsOf("summarize")).toHaveLength(1);
  });

  it("saves a session with speakers asked for but no kept audio without detecting speakers", async () => {
    desktop({
      stop_live_transcription: () => {
        setTimeout(() => core.emit("live_session_ended", { wav_path: null, tag: TAG }), 5);
        return null;
      },
    });
    useAppPreferences.setState({ screen: "live", diarize: true });
    render(<CaptureScreen />);
    press("Start capture");
    await flush();
    segment("nobody labelled", 1);
    await flush();
    press("Stop transcription");
    await flush(100);
    const [entry] = await listHistory();
    expect(await getTranscript(entry.id)).toMatchObject({ mediaPath: null, diarized: false, speakerCount: null });
    expect(core.commands().some((c) => c.startsWith("diarize"))).toBe(false);
    expect(screen.getByRole("status").textContent).toBe("Finished");
  });

  it("transcribes a recording after Stop, shows its lines and saves it as a recording", async () => {
    desktop({
      transcribe: () => {
        core.emit("transcribe_progress", 40);
        core.emit("new_segment", { start: 0, stop: 150, text: "Hello from the microphone" });
        return { segments: [], processing_time_sec: 1 };
      },
    });
    useAppPreferences.setState({ screen: "record" });
    render(<CaptureScreen />);
    press("Start recording");
    await flush();
    expect(core.callsOf("start_live_transcription")[0]).toMatchObject({
      device: { name: "Test-Mic" },
      liveTranscribe: false,
    });
    expect(screen.getByText("The transcript is generated when you stop the recording.")).toBeTruthy();
    press("Stop transcription");
    await flush(150);
    expect((core.callsOf("transcribe")[0].options as { path: string }).path).toMatch(
      /^\/docs\/Orlavinth\/Recording_.*\.wav$/,
    );
    expect(screen.getByText("Hello from the microphone")).toBeTruthy();
    const [entry] = await listHistory();
    const saved = await getTranscript(entry.id);
    expect(saved).toMatchObject({ source: "record", segments: [{ text: "Hello from the microphone" }] });
    expect(saved.title).toMatch(/^Recording — /);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Start recording" }).disabled).toBe(false);
  });

  it("says there is nothing to transcribe when a recording kept no audio", async () => {
    desktop({
      stop_live_transcription: () => {
        setTimeout(() => core.emit("live_session_ended", { wav_path: null, tag: TAG }), 5);
        return null;
      },
    });
    useAppPreferences.setState({ screen: "record" });
    render(<CaptureScreen />);
    press("Start recording");
    await flush();
    press("Stop transcription");
    await flush(100);
    expect(screen.getByRole("alert").textContent).toContain(NOTHING_TO_TRANSCRIBE);
    expect(await listHistory()).toEqual([]);
  });

  it("alerts with the advice to stop the running session when the core refuses a second one", async () => {
    desktop({ start_live_transcription: fail({ code: "already_active", message: "busy" }) });
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    press("Start capture");
    await flush(200);
    expect(screen.getByRole("alertdialog").textContent).toContain("A live session is still running.");
    expect(useLiveTranscript.getState().recording).toBe(false);
  });

  it("shows a running session again after the screen was left, and a fresh screen once it finished", async () => {
    desktop();
    useAppPreferences.setState({ screen: "live" });
    const first = render(<CaptureScreen />);
    press("Start capture");
    await flush();
    segment("still here", 1);
    await flush();
    first.unmount();
    segment("while away", 2);
    await flush();
    const second = render(<CaptureScreen />);
    expect(screen.getByText("while away")).toBeTruthy();
    press("Stop transcription");
    await flush(100);
    second.unmount();
    render(<CaptureScreen />);
    expect(screen.getByText("Start capture to transcribe system audio live")).toBeTruthy();
  });

  it("opens the in-window overlay when there is no floating window", async () => {
    desktop({ "plugin:window|show": fail("window not found") });
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    press("Pop out");
    await flush();
    expect(useAppPreferences.getState().pip).toBe(true);
    expect(screen.getByText("Waiting for audio…")).toBeTruthy();
  });
});
