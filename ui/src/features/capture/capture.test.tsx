import "fake-indexeddb/auto";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { createDesktopAdapter, installAdapter, uninstallAdapter } from "../../adapter";
import { getTranscript, listHistory, type SummaryModelInfo } from "../../backend";
import { useAppPreferences } from "../../stores/appPreferences";
import { clockTime, useLiveTranscript } from "../../stores/liveTranscript";
import { fail, fakeCore, pinRuntime, stopFakeCores, type FakeCore, type PinnedRuntime } from "../../testing/fakeCore";
import { breakHistory } from "../../testing/history";
import { until } from "../../testing/waits";
import { freshState } from "../../testing/screens";
import { NOTHING_TO_TRANSCRIBE } from "./api/recordPath";
import { EXTRACTION_PASSES, persistSessionSummary, resetCaptureListeners } from "./api/sessionSummary";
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
import { meterStep, type MeterState } from "./components/LevelMeter";
import { draggedTo } from "./components/LiveOverlay";
import { flowingBody } from "./components/Lines";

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
    ["live", "transcribing", "", 0, "Transcribing…"],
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
      { key: "k3", id: "s3", t: clockTime(3725.9), o: "later" },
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
      { id: "s3", start: 3725, end: 3725, text: "later", translation: null, speaker: null },
    ]);
    expect(sessionTitle("system", NOW, "en-US")).toBe("Live capture — Jan 2, 3:04 AM");
  });

  it("keeps a dragged overlay off the left and top edges", () => {
    expect(draggedTo({ x: 760, y: 70 }, 40, 30)).toEqual({ x: 800, y: 100 });
    expect(draggedTo({ x: 760, y: 70 }, -900, -100)).toEqual({ x: 8, y: 8 });
  });

  it("flows the text of every line but the last together, leaving empty ones out", () => {
    const lines = [{ o: " a " }, { o: "" }, { o: "b" }, { o: "last" }].map((l, i) => ({
      key: `${i}`,
      id: `${i}`,
      t: "00:00",
      ...l,
    }));
    expect(flowingBody(lines)).toBe("a b");
  });
});

describe("level meter", () => {
  const BARS = 5;
  // A bar below this is drawn at the 2 px minimum of the 36 px meter.
  const FLOOR = 2 / 36;
  const rest = (): MeterState => ({ values: new Array<number>(BARS).fill(0), smoothed: 0 });
  const steady = (level: number, n: number) => new Array<number>(n).fill(level);
  // Feeds one reading per step while active and returns the bar each step added at the right.
  const feed = (levels: readonly number[], r = 0.5, from = rest()) => {
    let state = from;
    const bars = levels.map((level) => {
      state = meterStep(state, true, level, r);
      return state.values[BARS - 1];
    });
    return { bars, state };
  };
  const rising = (bars: readonly number[]) => bars.every((b, i) => i === 0 || b > bars[i - 1]);
  const falling = (bars: readonly number[]) => bars.every((b, i) => i === 0 || b < bars[i - 1]);

  it("scrolls from right to left: the oldest bar leaves and the new one enters at the right", () => {
    const next = meterStep({ values: [0.1, 0.2, 0.3, 0.4, 0.5], smoothed: 0.5 }, true, 1, 0.5);
    expect(next.values).toHaveLength(BARS);
    expect(next.values.slice(0, -1)).toEqual([0.2, 0.3, 0.4, 0.5]);
    expect(next.values[BARS - 1]).toBeGreaterThan(0);
  });

  it("shows a rising level at once, then climbs towards full height while it lasts", () => {
    const { bars } = feed(steady(1, 10), 0.999);
    expect(bars[0]).toBeGreaterThan(0.25);
    expect(rising(bars), `bars ${bars.join(", ")}`).toBe(true);
    expect(bars[9]).toBeGreaterThan(0.95);
    expect(bars[9]).toBeLessThanOrEqual(1);
  });

  it("lets a level fall over several readings, down to the floor", () => {
    const loud = feed(steady(1, 20)).state;
    const { bars } = feed(steady(0, 10), 0.5, loud);
    expect(falling(bars), `bars ${bars.join(", ")}`).toBe(true);
    for (const b of bars.slice(0, 3)) expect(b).toBeGreaterThan(FLOOR);
    expect(bars[9]).toBeLessThan(FLOOR);
    expect(bars[9]).toBeGreaterThanOrEqual(0);
  });

  it("keeps silence flat at zero", () => {
    for (const level of [0, -0.2]) expect(feed(steady(level, 5)).bars, `level ${level}`).toEqual(steady(0, 5));
  });

  it("draws a louder level taller, shows quiet speech and never passes full height", () => {
    const settled = (level: number, r = 0.5) => feed(steady(level, 30), r).bars[29];
    const levels = [0.001, 0.01, 0.1, 0.3];
    const heights = levels.map((l) => settled(l));
    expect(rising(heights), `heights ${heights.join(", ")}`).toBe(true);
    expect(settled(0.01)).toBeGreaterThan(FLOOR);
    for (const level of [1, 50]) expect(settled(level, 0.999), `level ${level}`).toBeLessThanOrEqual(1);
  });

  it("varies a bar by chance only within its level", () => {
    const from = feed(steady(0.2, 30)).state;
    const low = meterStep(from, true, 0.2, 0).values[BARS - 1];
    const high = meterStep(from, true, 0.2, 0.999).values[BARS - 1];
    expect(high).toBeGreaterThan(low);
    expect(low).toBeGreaterThan(high / 2);
  });

  it("sends zeros while inactive, flat once the row has scrolled, and starts the level over", () => {
    let state = feed(steady(1, 10)).state;
    state = meterStep(state, false, 1, 0.5);
    expect(state.values[BARS - 1]).toBe(0);
    expect(state.values[BARS - 2]).toBeGreaterThan(0);
    expect(feed([1], 0.5, state).bars[0]).toBeCloseTo(feed([1]).bars[0]);
    for (let i = 1; i < BARS; i++) state = meterStep(state, false, 1, 0.5);
    expect(state.values).toEqual(steady(0, BARS));
  });
});

describe("capture screens", () => {
  let core: FakeCore;
  let runtime: PinnedRuntime;
  let summaryAnswers: string[];
  let summariesAnswered: number;
  /** The starts that reached the capture. */
  let captureStarts: number;

  beforeEach(() => {
    freshState();
    useCaptureSession.setState(useCaptureSession.getInitialState(), true);
    runtime = pinRuntime({ now: NOW, random: Array.from({ length: 200 }, (_, i) => (i * 0.618) % 1) });
    summaryAnswers = [];
    summariesAnswered = 0;
    captureStarts = 0;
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
            summariesAnswered++;
          }, 1);
          return jobId;
        },
        ...commands,
      },
      files: { "/models/whisper/ggml-base.bin": "" },
    });
    const adapter = createDesktopAdapter();
    const startCapture = adapter.startCapture.bind(adapter);
    adapter.startCapture = (request) => {
      captureStarts++;
      return startCapture(request);
    };
    installAdapter(adapter);
  }

  const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
  const segment = (text: string, start: number) =>
    core.emit("live_segment", { text, start, end: start + 1, speaker: null });
  /** Waits for the core's answer to the start, which gives the session the job that Stop ends. */
  const started = () => until(() => expect(useCaptureSession.getState().jobId).not.toBeNull());
  const linesTaken = (count: number) => until(() => expect(useLiveTranscript.getState().lines).toHaveLength(count));
  // Starts a capture and waits until its first line is on the screen.
  const captureOneLine = async (text: string) => {
    press("Start capture");
    await started();
    segment(text, 1);
    await linesTaken(1);
  };
  /**
   * Opens the screen of `kind` on a core whose recogniser hears `heard` in a kept recording, and starts a capture:
   * on the Live screen one that has `heard` as its first line.
   */
  const startHearing = async (kind: "live" | "record", heard: string, commands: Record<string, unknown> = {}) => {
    desktop({
      transcribe: () => {
        core.emit("new_segment", { start: 0, stop: 150, text: heard });
        return { segments: [], processing_time_sec: 1 };
      },
      ...commands,
    });
    useAppPreferences.setState({ screen: kind });
    render(<CaptureScreen />);
    press(kind === "live" ? "Start capture" : "Start recording");
    await started();
    if (kind === "live") {
      segment(heard, 1);
      await linesTaken(1);
    }
  };
  /** Both screens: the start button, the kept audio's name, and what is heard. */
  const SCREENS = [
    ["live", "Start capture", "Live", "first words"],
    ["record", "Start recording", "Recording", "Hello from the microphone"],
  ] as const;
  /** Waits for the session's record in History. */
  const savedSession = () =>
    until(async () => {
      const [entry] = await listHistory();
      expect(entry).toBeDefined();
      return getTranscript(entry.id);
    });
  // Summary saves run in turn; saving an empty summary writes nothing and ends after those before it.
  const summarySaves = () => act(() => persistSessionSummary(""));

  it("shows live lines with their translations, saves the session with its audio and files, then summarises it", async () => {
    desktop();
    summaryAnswers = ["Key points here", "- [ ] Ann ships it", "(none)."];
    useAppPreferences.setState({ screen: "live", translate: true, target: "French" });
    render(<CaptureScreen />);
    await until(() => expect(useCaptureSession.getState().summaryModels).toHaveLength(1));
    press("Start capture");
    await started();
    expect(core.callsOf("start_live_transcription")[0]).toMatchObject({ outputDevice: { name: "Test-Sink" } });
    expect(screen.getByRole("status").textContent).toBe("Capturing system audio");

    segment("we agreed to ship it", 1);
    segment("We agreed to ship it ", 2);
    segment("thank you", 65);
    await until(() => {
      expect(useLiveTranscript.getState().lines.map((l) => [l.t, l.o, l.x])).toEqual([
        ["00:01", "we agreed to ship it", "fr:we agreed to ship it"],
        ["01:05", "thank you", "fr:thank you"],
      ]);
      expect(core.emittedOf("transcript:translation")).toHaveLength(2);
    });

    press("Stop transcription");
    await until(() => expect(screen.getByRole("status").textContent).toBe("Finished"));
    // The summary and both extraction passes have answered, and what they add is saved.
    await until(() => expect(summariesAnswered).toBe(3));
    await summarySaves();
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
    await captureOneLine("first words");
    press("Stop transcription");
    expect((await savedSession()).segments.map((s) => s.text)).toEqual(["first words", "last words"]);
  });

  it.each([
    ["live", "once the screen has caught up", "Start capture", "Transcribing…", false],
    ["live", "before the screen has caught up", "Start capture", "Transcribing…", true],
    ["record", "before the screen has caught up", "Start recording", "Transcribing… 0%", true],
  ] as const)(
    "keeps a stopped %s session whole when Stop is followed by three Starts %s",
    async (kind, _when, startName, finishing, racing) => {
      const heard = kind === "live" ? ["first words", "last words"] : ["Hello from the microphone"];
      // The test ends the session itself.
      await startHearing(kind, heard[0], { stop_live_transcription: null });
      const button = screen.getByRole<HTMLButtonElement>("button", { name: "Stop transcription" });
      if (racing) {
        // Four clicks before React draws again: each must act on the session as it is, not as last drawn.
        act(() => [1, 2, 3, 4].forEach(() => button.click()));
      } else {
        fireEvent.click(button);
        for (let i = 0; i < 3; i++) fireEvent.click(button);
      }
      expect(captureStarts).toBe(1);
      await until(() => expect(screen.getByRole("status").textContent).toBe(finishing));
      expect(button.disabled).toBe(true);
      expect(useLiveTranscript.getState().lines.map((l) => l.o)).toEqual(kind === "live" ? [heard[0]] : []);

      if (kind === "live") segment(heard[1], 3);
      core.emit("live_session_ended", { wav_path: WAV, tag: TAG });
      await until(() => expect(screen.getByRole("status").textContent).toBe("Finished"));
      const saved = await savedSession();
      expect(saved.segments.map((s) => s.text)).toEqual(heard);
      expect(saved.mediaPath).toMatch(
        new RegExp(`^/docs/Orlavinth/${kind === "live" ? "Live" : "Recording"}_.*\\.wav$`),
      );
      await until(() =>
        expect(core.files.get(`${saved.mediaPath!.slice(0, -4)}_en.txt`)).toBe(heard.join("\n") + "\n"),
      );
      expect(await listHistory()).toHaveLength(1);
      expect(core.callsOf("start_live_transcription")).toHaveLength(1);
      expect(screen.queryByRole("alertdialog")).toBeNull();
      await until(() => expect(button.disabled).toBe(false));
      expect(button.getAttribute("aria-label")).toBe(startName);
    },
  );

  it.each(SCREENS)(
    "finishes and saves a %s session the core ended on its own when its audio input was lost",
    async (kind, startName, kept, heard) => {
      const lost = "Audio capture stopped: Connection terminated";
      // As the core answers once the session has ended.
      await startHearing(kind, heard, {
        stop_live_transcription: fail({ code: "not_active", message: "No live transcription session is running" }),
      });
      core.emit("live_error", { message: lost });
      core.emit("live_session_ended", { wav_path: WAV, tag: TAG });

      const saved = await savedSession();
      expect(saved.segments.map((s) => s.text)).toEqual([heard]);
      expect(saved.mediaPath).toMatch(new RegExp(`^/docs/Orlavinth/${kept}_.*\\.wav$`));
      expect(core.callsOf("move_file")).toEqual([{ src: WAV, dst: saved.mediaPath }]);
      await until(() => expect(core.files.get(`${saved.mediaPath!.slice(0, -4)}_en.txt`)).toBe(`${heard}\n`));
      await until(() => expect(screen.getByRole("status").textContent).toBe("Finished"));
      expect(screen.getByRole("alert").textContent).toContain(lost);
      expect(screen.getByRole("button", { name: startName })).toBeTruthy();
    },
  );

  it.each(SCREENS)(
    "keeps a stopped %s session's text beside its audio and says so when History cannot take it",
    async (kind, _startName, kept, heard) => {
      // As with a database file cut short: it cannot be opened.
      breakHistory("Internal error opening backing store for indexedDB.open.");
      await startHearing(kind, heard);
      press("Stop transcription");
      const told = (await screen.findByRole("alert")).querySelector("span")?.textContent ?? "";
      const [, file] =
        /^The transcript could not be saved to History: Internal error opening backing store for indexedDB\.open\. Its text is kept in (.*)$/.exec(
          told,
        ) ?? [];
      expect(file, told).toMatch(new RegExp(`^/docs/Orlavinth/${kept}_.*_en\\.txt$`));
      expect(core.files.get(file)).toBe(`${heard}\n`);
      // Beside the kept audio.
      expect(core.callsOf("move_file")).toEqual([{ src: WAV, dst: `${file.slice(0, -"_en.txt".length)}.wav` }]);
      await until(() => expect(screen.getByRole("status").textContent).toBe("Finished"));
    },
  );

  it("saves a stopped session from its own lines, whatever the screen's store holds before it ends", async () => {
    desktop({ stop_live_transcription: null });
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    await captureOneLine("first words");
    press("Stop transcription");
    act(() => {
      useLiveTranscript.getState().reset();
      useLiveTranscript.getState().appendFinal({ id: "other", start: 0, text: "not this session" });
    });
    segment("last words", 3);
    core.emit("live_session_ended", { wav_path: WAV, tag: TAG });
    expect((await savedSession()).segments.map((s) => s.text)).toEqual(["first words", "last words"]);
  });

  it("starts one session for a double click on Start", async () => {
    desktop();
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    const button = screen.getByRole("button", { name: "Start capture" });
    act(() => [1, 2].forEach(() => button.click()));
    await started();
    expect(captureStarts).toBe(1);
    expect(core.callsOf("start_live_transcription")).toHaveLength(1);
    expect(screen.getByRole("status").textContent).toBe("Capturing system audio");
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
    await captureOneLine("first session");
    press("Stop transcription");
    await until(() => expect(jobs).toHaveLength(1));
    const [first] = await listHistory();
    press("Start capture");
    await started();
    core.emit("summary:token", { jobId: jobs[0], text: "late" });
    core.emit("summary:done", { jobId: jobs[0], text: "late" });
    await summarySaves();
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
    await captureOneLine("nobody labelled");
    press("Stop transcription");
    expect(await savedSession()).toMatchObject({ mediaPath: null, diarized: false, speakerCount: null });
    expect(core.commands().some((c) => c.startsWith("diarize"))).toBe(false);
    await until(() => expect(screen.getByRole("status").textContent).toBe("Finished"));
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
    await started();
    expect(core.callsOf("start_live_transcription")[0]).toMatchObject({
      device: { name: "Test-Mic" },
      liveTranscribe: false,
    });
    expect(screen.getByText("The transcript is generated when you stop the recording.")).toBeTruthy();
    press("Stop transcription");
    // The screen is ready for the next recording once this one is transcribed, saved and summarised.
    await until(() =>
      expect(screen.getByRole<HTMLButtonElement>("button", { name: "Start recording" }).disabled).toBe(false),
    );
    expect((core.callsOf("transcribe")[0].options as { path: string }).path).toMatch(
      /^\/docs\/Orlavinth\/Recording_.*\.wav$/,
    );
    expect(screen.getByText("Hello from the microphone")).toBeTruthy();
    const [entry] = await listHistory();
    const saved = await getTranscript(entry.id);
    expect(saved).toMatchObject({ source: "record", segments: [{ text: "Hello from the microphone" }] });
    expect(saved.title).toMatch(/^Recording — /);
  });

  /** The desktop, with a stopped session that ends with this payload. */
  const desktopEndingWith = (ended: { wav_path: string | null; audio_error?: string }) =>
    desktop({
      stop_live_transcription: () => {
        setTimeout(() => core.emit("live_session_ended", { tag: TAG, ...ended }), 5);
        return null;
      },
    });

  const FULL_DISK =
    "The disk is full: the recording cannot be saved. Free some space on the disk holding /tmp to record.";

  it.each([
    { why: "without a reason", audioError: undefined, said: NOTHING_TO_TRANSCRIBE },
    { why: "because the disk is full", audioError: FULL_DISK, said: FULL_DISK },
  ])("says why there is nothing to transcribe when a recording kept no audio $why", async ({ audioError, said }) => {
    desktopEndingWith({ wav_path: null, audio_error: audioError });
    useAppPreferences.setState({ screen: "record" });
    render(<CaptureScreen />);
    press("Start recording");
    await started();
    press("Stop transcription");
    await until(() => expect(screen.getByRole("alert").textContent).toContain(said));
    expect(await listHistory()).toEqual([]);
  });

  it("names the full disk once a live session has ended, over the warnings that came after it", async () => {
    const cut =
      "The disk is full: the recording stopped at 00:01 and keeps what was recorded until then. Free some space on " +
      "the disk holding /tmp to record more.";
    desktopEndingWith({ wav_path: WAV, audio_error: cut });
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    await captureOneLine("kept words");
    core.emit("live_error", { message: cut });
    core.emit("live_error", { message: "Failed to write audio chunk: No space left on device" });
    await until(() => expect(screen.getByRole("alert").textContent).toContain("Failed to write audio chunk"));
    press("Stop transcription");
    await until(() => expect(screen.getByRole("status").textContent).toBe("Finished"));
    expect(screen.getByRole("alert").textContent).toContain(cut);
    const [entry] = await until(async () => {
      const history = await listHistory();
      expect(history).toHaveLength(1);
      return history;
    });
    expect((await getTranscript(entry.id)).mediaPath).toMatch(/^\/docs\/Orlavinth\/Live_.*\.wav$/);
  });

  it("alerts with the advice to stop the running session when the core refuses a second one", async () => {
    desktop({ start_live_transcription: fail({ code: "already_active", message: "busy" }) });
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    press("Start capture");
    await until(() =>
      expect(screen.getByRole("alertdialog").textContent).toContain("A live session is still running."),
    );
    expect(useLiveTranscript.getState().recording).toBe(false);
  });

  it("shows a running session again after the screen was left, and a fresh screen once it finished", async () => {
    desktop();
    useAppPreferences.setState({ screen: "live" });
    const first = render(<CaptureScreen />);
    await captureOneLine("still here");
    first.unmount();
    segment("while away", 2);
    await linesTaken(2);
    const second = render(<CaptureScreen />);
    expect(screen.getByText("while away")).toBeTruthy();
    press("Stop transcription");
    // The session's work ends with its summary.
    await until(() => expect(useCaptureSession.getState().summaryJob).toMatchObject({ done: true }));
    second.unmount();
    render(<CaptureScreen />);
    expect(screen.getByText("Start capture to transcribe system audio live")).toBeTruthy();
  });

  it("opens the in-window overlay when there is no floating window", async () => {
    desktop({ "plugin:window|show": fail("window not found") });
    useAppPreferences.setState({ screen: "live" });
    render(<CaptureScreen />);
    press("Pop out");
    await until(() => expect(screen.getByText("Waiting for audio…")).toBeTruthy());
    expect(useAppPreferences.getState().pip).toBe(true);
  });
});
