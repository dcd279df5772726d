import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { getTranscript, listHistory, updateRecord } from "../../backend";
import { putVoiceProfile } from "../../history/database";
import {
  deferred,
  fail,
  fakeCore,
  pinRuntime,
  settle,
  stopFakeCores,
  type FakeCore,
  type PinnedRuntime,
} from "../../testing/fakeCore";
import { breakHistory } from "../../testing/history";
import { useAppPreferences } from "../../stores/appPreferences";
import { useUiPreferences } from "../../stores/uiPreferences";
import { until } from "../../testing/waits";
import { freshState } from "../../testing/screens";
import { currentLine, jobOptions, stageText, titleFromSegments } from "./api/fileScreen";
import { FileScreen } from "./components/FileScreen";
import { HistoryScreen } from "../history/components/HistoryScreen";

describe("file screen rules", () => {
  it.each([
    ["downloading-model", 0.426, "Downloading model… 43%"],
    ["preparing-speakers", 0.5, "Preparing speaker models…"],
    ["diarizing", 0.95, "Detecting speakers…"],
    ["transcribing", 0.5, "Transcribing… 50%"],
    [null, 0, "Transcribing… 0%"],
  ] as const)("stage %s at %d reads %j", (stage, progress, text) => {
    expect(stageText(stage, progress)).toBe(text);
  });

  it("takes a title from the first line with words, and finds the line under the play position", () => {
    expect(titleFromSegments([{ text: "  " }, { text: " one two  three four five six seven eight nine" }])).toBe(
      "one two three four five six seven eight",
    );
    expect(titleFromSegments([{ text: " " }])).toBeNull();
    const lines = [{ start: 0 }, { start: 2 }, { start: 2 }, { start: 5 }];
    expect([currentLine(lines, 1.95), currentLine(lines, 4.8), currentLine([], 3)]).toEqual([2, 2, -1]);
  });

  it("gives the job the preferences, with a beam of 5 for unreadable text and the voice model only when enabled", () => {
    const file = { path: "/a/talk.mp3", name: "talk.mp3", source: "link" as const, title: "" };
    const app = { model: { id: "whisper-tiny" }, language: "French", translate: true, diarize: false } as never;
    const ui = {
      beam: "wide",
      computeDevice: "CPU",
      maxSpeakers: "Auto",
      segModel: "Pyannote 3.0",
      embModel: "WeSpeaker",
      customVocab: "Orlavinth",
      wordTimestamps: false,
      vadEnabled: false,
      vadModelPath: " /m/vad.bin ",
    };
    const options = jobOptions(file, app, ui);
    expect(options).toMatchObject({ modelId: "whisper-tiny", beamSize: 5, source: "link", title: "talk" });
    expect(options).not.toHaveProperty("vadModel");
    expect(jobOptions(file, app, { ...ui, vadEnabled: true, beam: "10" })).toMatchObject({
      vadModel: "/m/vad.bin",
      beamSize: 10,
    });
  });
});

describe("file screen", () => {
  let core: FakeCore;
  let runtime: PinnedRuntime;
  const DONE = { segments: [], processing_time_sec: 1 };
  const held: ReturnType<typeof deferred<unknown>>[] = [];
  /** A reply of the sidecar's transcription that the test gives when it wants; at the latest after the test. */
  const hold = () => {
    held.push(deferred());
    return held.at(-1)!;
  };

  beforeEach(() => {
    freshState();
    // Segment ids take the clock and a random number; distinct numbers keep them apart under the pinned clock.
    runtime = pinRuntime({ random: Array.from({ length: 50 }, (_, i) => (i + 1) / 100) });
  });
  afterEach(async () => {
    // Whisper jobs run one at a time in the page, so a job a test holds must end before the next test starts.
    for (const end of held.splice(0)) end.resolve(DONE);
    const ended = () => core.emittedOf("transcribe:done").length + core.emittedOf("transcribe:error").length;
    if (core) await until(() => expect(ended()).toBe(core.callsOf("transcribe").length));
    runtime.restore();
    stopFakeCores();
  });

  function desktop(transcribe: unknown, more: Record<string, unknown> = {}, files: Record<string, string> = {}) {
    core = fakeCore({
      commands: {
        pick_audio_file: "/media/jfk.wav",
        get_models_folder: "/models",
        list_summary_models: [],
        load_model: "/models/whisper/ggml-base.bin",
        transcribe,
        ...more,
      },
      files: { "/models/whisper/ggml-base.bin": "", ...files },
    });
  }

  it("transcribes the chosen file, shows its lines, saves it and opens the transcript", async () => {
    desktop(() => {
      core.emit("transcribe_progress", 50);
      core.emit("new_segment", { start: 0, stop: 150, text: "And so, my fellow Americans" });
      core.emit("new_segment", { start: 150, stop: 300, text: "ask not" });
      return { segments: [], processing_time_sec: 1 };
    });
    render(<FileScreen />);
    fireEvent.click(screen.getByRole("button", { name: /Drop audio or video here/ }));
    await until(() => expect(screen.getByText("jfk.wav")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "Transcribe" }));
    await until(() => expect(useAppPreferences.getState().screen).toBe("transcript"));
    const [saved] = await listHistory();
    expect(saved).toMatchObject({ title: "jfk", source: "file", segmentCount: 2, durationSecs: 3 });
    expect(useAppPreferences.getState().activeTranscriptId).toBe(saved.id);
    expect(core.callsOf("transcribe")[0]).toMatchObject({ options: { path: "/media/jfk.wav", beam_size: 5 } });
  });

  it("shows a failed job with the hint to download the model, and keeps the options usable", async () => {
    desktop(fail("Whisper Base is not downloaded"));
    render(<FileScreen />);
    fireEvent.click(screen.getByRole("button", { name: /Drop audio or video here/ }));
    fireEvent.click(await until(() => screen.getByRole("button", { name: "Transcribe" })));
    await until(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "Whisper Base is not downloaded — open Settings → Models to download it first.",
      ),
    );
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Transcribe" }).disabled).toBe(false);
    expect(useAppPreferences.getState().screen).toBe("live");
  });

  it("takes a file handed over by the Link screen", async () => {
    desktop(null);
    useAppPreferences
      .getState()
      .setPendingFile({ path: "/tmp/x.m4a", name: "Episode 7.m4a", source: "link", title: "Episode 7" });
    render(<FileScreen />);
    await until(() => expect(screen.getByText("Episode 7.m4a")).toBeTruthy());
    expect(useAppPreferences.getState().pendingFile).toBeNull();
  });

  /** The Whisper sidecar's lines, 1.5 s each. */
  const spoken = (...texts: string[]) =>
    texts.forEach((text, i) => core.emit("new_segment", { start: i * 150, stop: (i + 1) * 150, text }));
  /** The texts of the left (0) or right (1) results column. */
  const column = (side: 0 | 1) =>
    [...document.querySelectorAll(".file-column")[side].querySelectorAll(".file-line-text")].map((e) => e.textContent);
  const headings = () => [...document.querySelectorAll(".file-col-head")].map((e) => e.textContent);
  const jobId = () => core.emittedOf<{ jobId: string }>("transcript:final")[0].jobId;
  const resultsTab = (name: "Transcript" | "Summary") =>
    fireEvent.click(within(screen.getByRole("group", { name: "Results" })).getByRole("button", { name }));
  const summaryJob = () => (core.callsOf("summarize").at(-1)!.req as { jobId: string }).jobId;
  const READY_MODEL = { id: "qwen3-1.7b-q4km", downloaded: true, isTranslation: false };

  async function transcribeJfk() {
    render(<FileScreen />);
    fireEvent.click(screen.getByRole("button", { name: /Drop audio or video here/ }));
    fireEvent.click(await until(() => screen.getByRole("button", { name: "Transcribe" })));
  }

  it("translates the lines one at a time, skipping blank ones, and saves the translations when all are in", async () => {
    const replies: ReturnType<typeof deferred<unknown>>[] = [];
    desktop(
      () => {
        spoken("hola", "  ", "adios", "gracias");
        return DONE;
      },
      {
        translate_text: () => {
          replies.push(deferred());
          return replies.at(-1)!.promise;
        },
      },
    );
    useAppPreferences.getState().setTranslate(true);
    useAppPreferences.getState().setField("target", "French");
    await transcribeJfk();
    const asked = () => core.callsOf("translate_text").map((a) => (a.req as { text: string }).text);

    await until(() => expect(asked()).toEqual(["hola"]));
    expect(core.callsOf("translate_text")[0]).toEqual({
      req: { text: "hola", from: "auto", to: "fr", provider: "Google Translate" },
    });
    expect(headings()).toEqual(["Original", "French"]);
    expect(column(1)).toEqual(["…", "…", "…", "…"]);

    replies[0].resolve("[hola]");
    await until(() => expect(asked()).toEqual(["hola", "adios"]));
    expect(column(1)).toEqual(["[hola]", "…", "…", "…"]);
    // A failed line gets an empty translation and the loop goes on.
    replies[1].resolve(fail("MyMemory: daily limit reached"));
    await until(() => expect(asked()).toEqual(["hola", "adios", "gracias"]));
    expect(column(1)).toEqual(["[hola]", "…", "", "…"]);
    expect(document.querySelectorAll(".file-column")[1].querySelectorAll(".file-line-text.dim")).toHaveLength(3);
    // The job has saved its record long ago; the transcript opens only once the last translation is in.
    expect(useAppPreferences.getState().screen).toBe("live");

    replies[2].resolve("[gracias]");
    await until(() => expect(useAppPreferences.getState().screen).toBe("transcript"));
    const saved = await getTranscript(useAppPreferences.getState().activeTranscriptId!);
    expect(saved).toMatchObject({ translated: true, targetLanguage: "French" });
    expect(saved.segments.map((s) => s.translation)).toEqual(["[hola]", null, "", "[gracias]"]);
    expect(asked()).toEqual(["hola", "adios", "gracias"]);
  });

  it("translates every line again when the target changes while the results are shown", async () => {
    desktop(
      () => {
        spoken("hola", "adios");
        return DONE;
      },
      { translate_text: (a: { req: { text: string; to: string } }) => `${a.req.to}:${a.req.text}` },
    );
    useAppPreferences.getState().setTranslate(true);
    useAppPreferences.getState().setField("target", "French");
    // The job cannot save its record, so the results stay on the screen.
    breakHistory("storage is full");
    await transcribeJfk();
    await until(() => expect(column(1)).toEqual(["fr:hola", "fr:adios"]));
    useAppPreferences.getState().setField("target", "German");
    await until(() => expect(column(1)).toEqual(["de:hola", "de:adios"]));
    expect(headings()).toEqual(["Original", "German"]);
  });

  it("on Cancel stops following the job at once and keeps its lines; the job ends cancelled and saves nothing", async () => {
    const end = hold();
    desktop(
      () => {
        core.emit("transcribe_progress", 40);
        core.emit("transcribe_progress", 25);
        spoken("one");
        return end.promise;
      },
      { cancel_transcription: null },
    );
    await transcribeJfk();
    const job = await until(() => screen.getByRole("status"));
    await until(() => expect(within(job).getByText(/^Transcribing…/).textContent).toBe("Transcribing… 40%"));
    expect(column(0)).toEqual(["one"]);

    fireEvent.click(within(job).getByRole("button", { name: "Cancel" }));
    expect(core.callsOf("cancel_transcription")).toEqual([{ jobId: jobId() }]);
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Transcribe" }).disabled).toBe(false);
    expect(column(0)).toEqual(["one"]);

    // The sidecar answers the abort with what it had; the screen no longer takes its lines, and nothing is saved.
    core.emit("new_segment", { start: 150, stop: 300, text: "two" });
    end.resolve(DONE);
    await until(() =>
      expect(core.emittedOf("transcribe:error")).toEqual([{ jobId: jobId(), message: "Transcription cancelled" }]),
    );
    expect(core.emittedOf("transcribe:done")).toEqual([]);
    expect(await listHistory()).toEqual([]);
    await settle();
    expect(column(0)).toEqual(["one"]);
    expect(screen.queryByRole("status")).toBeNull();
    expect(useAppPreferences.getState()).toMatchObject({ screen: "live", activeTranscriptId: null });
  });

  it("after fetching the missing model shows the recognition's own progress, not the download's", async () => {
    const end = hold();
    const fetched = deferred<unknown>();
    desktop(
      () => {
        core.emit("transcribe_progress", 10);
        return end.promise;
      },
      {
        "plugin:fs|exists": (a: { path: string }) => !a.path.includes("/whisper/"),
        is_asr_archive_model: false,
        download_model: () => fetched.promise,
      },
    );
    await transcribeJfk();
    const card = () => document.querySelector(".job-card span")?.textContent;
    await until(() => expect(core.callsOf("download_model")).toEqual([{ id: "whisper-base" }]));
    core.emit("model:progress", { id: "whisper-base", received: 10, total: 10, progress: 1 });
    await until(() => expect(card()).toBe("Downloading model… 95%"));
    fetched.resolve(null);
    await until(() => expect(card()).toBe("Transcribing… 10%"));
  });

  it("saves a job whose speaker detection failed without speakers, and History counts none", async () => {
    const failure = "Failed to create speaker diarization pipeline.";
    desktop(
      () => {
        spoken("one", "two");
        return DONE;
      },
      { diarize_audio: fail(failure) },
      {
        "/models/sherpa-onnx-pyannote-segmentation-3-0/model.onnx": "",
        "/models/wespeaker_en_voxceleb_resnet34.onnx": "",
      },
    );
    useAppPreferences.getState().setDiarize(true);
    await transcribeJfk();
    await until(() => expect(useAppPreferences.getState().screen).toBe("transcript"));
    expect(core.emittedOf("system:warning")).toEqual([{ message: `Speaker detection didn't run: ${failure}` }]);
    const saved = await getTranscript(useAppPreferences.getState().activeTranscriptId!);
    expect(saved).toMatchObject({ diarized: false, speakerCount: null });
    expect(saved.segments.map((s) => s.speaker)).toEqual([null, null]);
    cleanup();
    render(<HistoryScreen />);
    await until(() => expect(document.querySelector(".hist-lang")?.textContent).toBe("Auto"));
  });

  it("merges translations, speakers and a summary begun during the job into its record as stored then", async () => {
    const end = hold();
    const adios = deferred<unknown>();
    desktop(
      () => {
        spoken("hola", "adios");
        return end.promise;
      },
      {
        list_summary_models: [READY_MODEL],
        summarize: (a: { req: { jobId: string } }) => a.req.jobId,
        translate_text: (a: { req: { text: string } }) => (a.req.text === "adios" ? adios.promise : "[hola]"),
        // The second speaker talks first; the remembered voice names them.
        diarize_audio: [
          { start: 0, end: 1.5, speaker: 1 },
          { start: 1.5, end: 3, speaker: 0 },
        ],
        speaker_embeddings: [{ speaker: 1, embedding: [0, 1] }],
      },
      {
        "/models/sherpa-onnx-pyannote-segmentation-3-0/model.onnx": "",
        "/models/wespeaker_en_voxceleb_resnet34.onnx": "",
      },
    );
    await putVoiceProfile({
      id: "voice-1",
      name: "Ada",
      embedding: [0, 1],
      embModel: "wespeaker-resnet34",
      createdAt: "2026-01-01T00:00:00.000Z",
      updatedAt: "2026-01-01T00:00:00.000Z",
    });
    useAppPreferences.getState().setTranslate(true);
    useAppPreferences.getState().setDiarize(true);
    useAppPreferences.getState().setField("target", "French");
    await transcribeJfk();

    await until(() => expect(column(0)).toEqual(["hola", "adios"]));
    fireEvent.click(screen.getByRole("button", { name: /Summarize/ }));
    fireEvent.click(
      within(screen.getByRole("menu", { name: "Summary templates" })).getByRole("button", { name: "TL;DR" }),
    );
    expect(core.callsOf("summarize")[0]).toEqual({
      req: {
        text: "hola adios",
        prompt: "Give a short 2\u20133 sentence TL;DR of this transcript.",
        modelId: "qwen3-1.7b-q4km",
        jobId: summaryJob(),
      },
    });
    core.emit("summary:token", { jobId: summaryJob(), text: "Greetings " });
    await until(() => expect(screen.getByText("Greetings ▋")).toBeTruthy());
    core.emit("summary:token", { jobId: summaryJob(), text: "exchanged. " });
    core.emit("summary:done", { jobId: summaryJob() });
    await until(() => expect(document.querySelector(".tv-summary-text")?.textContent).toBe("Greetings exchanged. "));

    end.resolve(DONE);
    await until(() => expect(core.emittedOf("transcribe:done")).toHaveLength(1));
    resultsTab("Transcript");
    await until(() =>
      expect([...document.querySelectorAll(".speaker-badge")].map((b) => b.textContent)).toEqual(["S2", "S1"]),
    );
    // While the finish waits for the last translation, another screen renames the transcript and its speakers.
    await updateRecord(jobId(), (r) => ({ ...r, title: "Greeting", speakerNames: { 1: "Bo", 2: "Zed" } }));
    adios.resolve("[adios]");
    await until(() => expect(useAppPreferences.getState().screen).toBe("transcript"));

    expect(useAppPreferences.getState().activeTranscriptId).toBe(jobId());
    const saved = await getTranscript(jobId());
    expect(saved).toMatchObject({
      title: "Greeting",
      translated: true,
      targetLanguage: "French",
      summarized: true,
      summary: "Greetings exchanged.",
      diarized: true,
      speakerCount: 2,
      speakerNames: { 1: "Bo", 2: "Ada" },
    });
    expect(saved.segments.map((s) => [s.text, s.translation, s.speaker])).toEqual([
      ["hola", "[hola]", 2],
      ["adios", "[adios]", 1],
    ]);
  });

  it("when the job cannot save, keeps its lines, titles the file, summarises by itself and tells the time", async () => {
    desktop(
      async () => {
        spoken("Welcome everyone to the quarterly planning meeting of the team", "Let us begin");
        await runtime.advance(12_400);
        return DONE;
      },
      { summarize: (a: { req: { jobId: string } }) => a.req.jobId },
    );
    useUiPreferences.getState().set("autoSummarize", true);
    useUiPreferences.getState().set("summaryFormat", "Meeting minutes");
    breakHistory("storage is full");
    await transcribeJfk();

    await until(() => expect(screen.getByText("Transcribed successfully in 12 seconds.")).toBeTruthy());
    expect(useAppPreferences.getState().screen).toBe("live");
    expect(core.callsOf("summarize")).toEqual([
      {
        req: {
          text: "Welcome everyone to the quarterly planning meeting of the team Let us begin",
          prompt:
            "Write formal meeting minutes from the transcript: attendees (if mentioned), a discussion summary, decisions, and action items.",
          modelId: "qwen3-1.7b-q4km",
          jobId: summaryJob(),
        },
      },
    ]);
    expect(
      within(screen.getByRole("group", { name: "Results" })).getByRole("button", { name: "Summary" }).ariaPressed,
    ).toBe("true");
    core.emit("summary:token", { jobId: summaryJob(), text: "Minutes" });
    core.emit("summary:error", { jobId: summaryJob(), message: "The model stopped answering" });
    await until(() => expect(screen.getByText("The model stopped answering")).toBeTruthy());
    expect(document.querySelector(".tv-summary-text")?.textContent).toBe("Minutes");
    resultsTab("Transcript");
    expect(column(0)).toEqual(["Welcome everyone to the quarterly planning meeting of the team", "Let us begin"]);

    // The title taken from the first line is what the next job on this file is given; the summary of the lines
    // before is not that job's.
    globalThis.indexedDB = new IDBFactory();
    fireEvent.click(screen.getByRole("button", { name: "Transcribe" }));
    await until(() => expect(useAppPreferences.getState().screen).toBe("transcript"));
    const saved = await getTranscript(useAppPreferences.getState().activeTranscriptId!);
    expect(saved).toMatchObject({
      title: "Welcome everyone to the quarterly planning meeting of",
      summarized: false,
      summary: null,
    });
  });

  it("copies and downloads the lines in the export format, and on the Summary tab the summary", async () => {
    const end = hold();
    const writeText = vi.fn((_text: string) => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    desktop(
      () => {
        spoken("one", "two");
        return end.promise;
      },
      {
        list_summary_models: [READY_MODEL],
        summarize: (a: { req: { jobId: string } }) => a.req.jobId,
        save_text_file: true,
      },
    );
    useUiPreferences.getState().set("exportFormat", "SRT");
    try {
      await transcribeJfk();
      await until(() => expect(column(0)).toEqual(["one", "two"]));
      const srt = "1\n00:00:00,000 --> 00:00:01,500\none\n\n2\n00:00:01,500 --> 00:00:03,000\ntwo\n";
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
      fireEvent.click(screen.getByRole("button", { name: "Download" }));
      expect(writeText.mock.calls).toEqual([[srt]]);
      await until(() =>
        expect(core.callsOf("save_text_file")).toEqual([{ req: { defaultName: "jfk.srt", content: srt } }]),
      );

      resultsTab("Summary");
      for (const name of ["Copy", "Download"])
        expect(screen.getByRole<HTMLButtonElement>("button", { name }).disabled).toBe(true);
      expect(screen.getByText("Generate an on-device summary:")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Article" }));
      core.emit("summary:token", { jobId: summaryJob(), text: "A short piece." });
      core.emit("summary:done", { jobId: summaryJob() });
      await until(() => expect(screen.getByRole<HTMLButtonElement>("button", { name: "Copy" }).disabled).toBe(false));
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
      fireEvent.click(screen.getByRole("button", { name: "Download" }));
      expect(writeText.mock.calls.at(-1)).toEqual(["A short piece."]);
      await until(() =>
        expect(core.callsOf("save_text_file").at(-1)).toEqual({
          req: { defaultName: "jfk-summary.md", content: "A short piece." },
        }),
      );
    } finally {
      delete (navigator as { clipboard?: unknown }).clipboard;
    }
  });
});
