import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { SPEECH_MODELS } from "../catalogs/speechModels";
import { useAppPreferences } from "../stores/appPreferences";
import {
  deferred,
  fail,
  fakeCore,
  type FakeCore,
  pinRuntime,
  type PinnedRuntime,
  stopFakeCores,
} from "../testing/fakeCore";
import { breakHistory } from "../testing/history";
import { PATIENCE } from "../testing/waits";
import { cancelFileJob, getTranscript, listHistory, transcribeFile, type FileJobOptions } from ".";

/** The length the page's media player reads for every file it is given; null when it cannot read the file. */
let mediaLength: number | null = null;
const media = HTMLMediaElement.prototype;
const mediaSrc = Object.getOwnPropertyDescriptor(media, "src")!;
const mediaDurationOf = Object.getOwnPropertyDescriptor(media, "duration")!;
beforeAll(() => {
  Object.defineProperty(media, "duration", { configurable: true, get: () => mediaLength ?? NaN });
  Object.defineProperty(media, "src", {
    configurable: true,
    get(this: HTMLMediaElement) {
      return mediaSrc.get!.call(this) as string;
    },
    set(this: HTMLMediaElement, url: string) {
      mediaSrc.set!.call(this, url);
      setTimeout(() => this.dispatchEvent(new Event(mediaLength === null ? "error" : "loadedmetadata")), 0);
    },
  });
});
afterAll(() => {
  Object.defineProperty(media, "src", mediaSrc);
  Object.defineProperty(media, "duration", mediaDurationOf);
});

let runtime: PinnedRuntime;
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  runtime = pinRuntime({ random: [0.25, 0.75] });
  useAppPreferences.setState({ gpuDevices: [{ index: 1, name: "RTX 4070", description: null, type: "cuda" }] });
  // The core's media relay, through which the player reads a file.
  vi.stubGlobal("fetch", () => Promise.resolve(new Response("http://127.0.0.1:5/t/")));
  mediaLength = null;
});
afterEach(() => {
  stopFakeCores();
  runtime.restore();
  vi.unstubAllGlobals();
});

const NOW = Date.UTC(2026, 0, 2, 3, 4, 5, 678);
const MEDIA = "/media/Team talk.final.mp3";

/** A core on which every model is installed and every engine answers. */
function installedCore(commands: Record<string, unknown> = {}): FakeCore {
  const core = fakeCore({
    commands: {
      get_models_folder: "/models",
      "plugin:fs|exists": true,
      load_model: "ok",
      transcribe: { segments: [], processing_time_sec: 0.1 },
      ...commands,
    },
  });
  for (const cmd of ENGINE_COMMANDS) if (!(cmd in commands)) core.answer(cmd, "  recognised text  ");
  return core;
}
const ENGINE_COMMANDS = [
  "transcribe_with_qwen3",
  "transcribe_with_parakeet",
  "transcribe_with_sensevoice",
  "transcribe_with_moonshine",
  "transcribe_with_fire_red_asr",
  "transcribe_with_omnilingual",
  "transcribe_with_dolphin",
  "transcribe_with_canary",
  "transcribe_with_wenet_ctc",
  "transcribe_with_x_asr",
];

/** The job's events, in order, without their job id. */
const jobEvents = (core: FakeCore, jobId: string) =>
  core.emitted
    .filter((e) => (e.payload as { jobId?: string }).jobId === jobId || e.event === "system:warning")
    .map((e) => {
      const rest = { ...(e.payload as Record<string, unknown>) };
      delete rest.jobId;
      return [e.event, rest] as const;
    });

const terminal = (core: FakeCore, jobId: string) =>
  jobEvents(core, jobId).filter(([event]) => event === "transcribe:done" || event === "transcribe:error");

/** Starts the job and waits for its end event, the last thing a job does. */
async function run(core: FakeCore, options: FileJobOptions) {
  const jobId = await transcribeFile(options);
  await vi.waitFor(() => expect(terminal(core, jobId).length).toBeGreaterThan(0), PATIENCE);
  return jobId;
}

describe("engine routing", () => {
  const whisper = (file: string) => [
    ["load_model", { modelPath: `/models/whisper/${file}`, gpuDevice: 1 }],
    [
      "transcribe",
      {
        options: {
          path: MEDIA,
          lang: "de",
          translate: false,
          beam_size: 5,
          init_prompt: null,
          word_timestamps: false,
          vad_model: null,
        },
      },
    ],
  ];
  const engine = (cmd: string, args: Record<string, unknown>) => [[cmd, { audioPath: MEDIA, ...args }]];
  const device = "RTX 4070";
  // The in-process engines that report progress and stop on a cancel get the job's id.
  const JOB = `job-${NOW}`;
  const expected: Record<string, unknown[]> = {
    "whisper-turbo": whisper("ggml-large-v3-turbo.bin"),
    "whisper-base": whisper("ggml-base.bin"),
    "whisper-tiny": whisper("ggml-tiny.bin"),
    "whisper-small": whisper("ggml-small.bin"),
    "whisper-medium": whisper("ggml-medium.bin"),
    "whisper-large": whisper("ggml-large-v3.bin"),
    "whisper-distil-large-v3": whisper("ggml-distil-large-v3.bin"),
    "whisper-distil-large-v3.5": whisper("ggml-distil-large-v3.5.bin"),
    "firered-asr2": engine("transcribe_with_fire_red_asr", { modelVariant: "enc-dec", device, jobId: JOB }),
    "firered-asr2-ctc": engine("transcribe_with_fire_red_asr", { modelVariant: "ctc", device, jobId: JOB }),
    "sensevoice-small": engine("transcribe_with_sensevoice", { modelVariant: "small", device, jobId: JOB }),
    "sensevoice-funasr-nano-int8": engine("transcribe_with_sensevoice", {
      modelVariant: "funasr-nano-int8",
      device,
      jobId: JOB,
    }),
    "dolphin-base-int8": engine("transcribe_with_dolphin", { device, jobId: JOB }),
    "wenet-yue-cantonese": engine("transcribe_with_wenet_ctc", { device, jobId: JOB }),
    "x-asr-zh-en": engine("transcribe_with_x_asr", { device, jobId: JOB }),
    "qwen3-asr-0.6b-int8": engine("transcribe_with_qwen3", { options: { model_variant: "0.6b-int8", device } }),
    "omnilingual-1b-int8": engine("transcribe_with_omnilingual", { modelVariant: "1b", device, jobId: JOB }),
    "omnilingual-300m-int8": engine("transcribe_with_omnilingual", { modelVariant: "300m", device, jobId: JOB }),
    "parakeet-tdt-v3": engine("transcribe_with_parakeet", { modelVariant: "tdt-v3", device, jobId: JOB }),
    "canary-180m-flash": engine("transcribe_with_canary", { device, jobId: JOB }),
    "moonshine-base-en-q2026": engine("transcribe_with_moonshine", {
      modelVariant: "base-en-2026-02-27",
      device,
      jobId: JOB,
    }),
    "moonshine-tiny-en-q2026": engine("transcribe_with_moonshine", {
      modelVariant: "tiny-en-2026-02-27",
      device,
      jobId: JOB,
    }),
    "moonshine-base-zh-q2026": engine("transcribe_with_moonshine", {
      modelVariant: "base-zh-2026-02-27",
      device,
      jobId: JOB,
    }),
    "streaming-x-asr-zh-en": [],
    "streaming-zipformer-en": [],
    "streaming-zipformer-zh-en": [],
  };

  it("covers the whole catalog", () => {
    expect(Object.keys(expected).sort()).toEqual(SPEECH_MODELS.map((m) => m.id).sort());
  });

  it.each(SPEECH_MODELS.map((m) => [m.id, m.name] as const))("%s", async (modelId, name) => {
    const core = installedCore();
    const jobId = await run(core, { path: MEDIA, modelId, language: "German", device, skipSave: true, diarize: true });
    const recognition = core.calls
      .filter((c) => !c.cmd.startsWith("plugin:") && c.cmd !== "get_models_folder")
      .map((c) => [c.cmd, c.args]);
    expect(recognition).toEqual(expected[modelId]);
    const end = terminal(core, jobId);
    if (modelId.startsWith("streaming-")) {
      expect(end).toEqual([
        [
          "transcribe:error",
          {
            message:
              `${name} is a live streaming model — use it in the Live tab. ` +
              "For file transcription, pick a Whisper or other offline model.",
          },
        ],
      ]);
    } else {
      expect(end).toEqual([["transcribe:done", { durationSecs: 0 }]]);
    }
  });

  it("sends the Whisper options as the settings ask", async () => {
    const core = installedCore();
    await run(core, {
      path: MEDIA,
      modelId: "whisper-small",
      language: "Auto Detect",
      beamSize: 0,
      translate: true,
      initPrompt: "  Orlavinth, Kubernetes ",
      wordTimestamps: true,
      vadModel: " /models/ggml-silero-v6.2.0.bin ",
      device: "CPU",
      skipSave: true,
    });
    expect(core.callsOf("load_model")).toEqual([{ modelPath: "/models/whisper/ggml-small.bin", gpuDevice: -1 }]);
    expect(core.callsOf("transcribe")).toEqual([
      {
        options: {
          path: MEDIA,
          lang: null,
          translate: true,
          beam_size: 5,
          init_prompt: "Orlavinth, Kubernetes",
          word_timestamps: true,
          vad_model: "/models/ggml-silero-v6.2.0.bin",
        },
      },
    ]);
  });

  it("refuses a model outside the catalog before any work", async () => {
    const core = installedCore();
    await expect(transcribeFile({ path: MEDIA, modelId: "whisper-huge" })).rejects.toThrow("Model not found");
    expect(core.calls).toEqual([]);
  });
});

describe("a Whisper job from download to saved transcript", () => {
  it("downloads, relays segments and progress, labels speakers, saves and ends", async () => {
    const core = installedCore({
      // The speech model is not installed yet; the speaker models are.
      "plugin:fs|exists": (a: { path: string }) => !a.path.includes("/whisper/"),
      diarize_audio: [
        { start: 0, end: 2.4, speaker: 0 },
        { start: 2.6, end: 6, speaker: 1 },
      ],
      speaker_embeddings: [],
      is_asr_archive_model: false,
      download_model: () => {
        core.emit("model:progress", { id: "whisper-base", received: 5, total: 10, progress: 0.5 });
        core.emit("model:progress", { id: "whisper-tiny", received: 5, total: 10, progress: 0.7 });
        core.emit("model:progress", { id: "whisper-base", received: 10, total: 10, progress: 1 });
        return null;
      },
      transcribe: () => {
        core.emit("transcribe_progress", 50);
        core.emit("transcribe_progress", 50);
        core.emit("new_segment", { start: 0, stop: 250, text: " Hello" });
        core.emit("transcribe_progress", null);
        core.emit("new_segment", { start: 250, stop: 612, text: " again" });
        core.emit("transcribe_progress", 100);
        return { segments: [], processing_time_sec: 1 };
      },
    });
    const jobId = await run(core, {
      path: MEDIA,
      modelId: "whisper-base",
      diarize: true,
      segModel: "Reverb v1",
      embModel: "WeSpeaker",
      maxSpeakers: "2",
    });
    expect(jobId).toBe(`job-${NOW}`);
    const first = { id: `seg-${NOW}-0.25`, start: 0, end: 2.5, text: " Hello" };
    const second = { id: `seg-${NOW}-0.75`, start: 2.5, end: 6.12, text: " again" };
    expect(jobEvents(core, jobId)).toEqual([
      ["transcribe:progress", { stage: "downloading-model", progress: 0.01 }],
      ["transcribe:progress", { stage: "downloading-model", progress: 0.5 }],
      ["transcribe:progress", { stage: "downloading-model", progress: 0.95 }],
      ["transcribe:progress", { stage: "transcribing", progress: 0.5 }],
      ["transcribe:progress", { stage: "transcribing", progress: 0.5 }],
      ["transcript:final", { segment: first }],
      ["transcript:final", { segment: second }],
      ["transcribe:progress", { stage: "transcribing", progress: 0.96 }],
      ["transcribe:progress", { stage: "diarizing", progress: 0.95 }],
      [
        "transcribe:speakers",
        {
          speakers: [
            { id: first.id, speaker: 1 },
            { id: second.id, speaker: 2 },
          ],
          count: 2,
          names: {},
        },
      ],
      ["transcribe:done", { durationSecs: 6.12, transcriptId: jobId }],
    ]);
    expect(core.callsOf("download_model")).toEqual([{ id: "whisper-base" }]);
    expect(core.callsOf("diarize_audio")).toEqual([
      {
        audioPath: MEDIA,
        options: {
          segmentation_model: "reverb-v1",
          embedding_model: "wespeaker-resnet34",
          num_speakers: 2,
          device: "",
        },
      },
    ]);
    expect(await getTranscript(jobId)).toEqual({
      id: jobId,
      source: "file",
      title: "Team talk.final",
      createdAt: "2026-01-02T03:04:05.678Z",
      durationSecs: 6.12,
      language: null,
      asrModel: "whisper-base",
      translated: false,
      targetLanguage: null,
      summarized: false,
      summary: null,
      mediaPath: MEDIA,
      diarized: false,
      speakerCount: null,
      favorite: false,
      segments: [
        { ...first, translation: null, speaker: null },
        { ...second, translation: null, speaker: null },
      ],
    });
  });
});

describe("every job ends with exactly one of done or error", () => {
  const fails = (message: unknown) => () => fail(message);
  it.each<[string, FileJobOptions, Record<string, unknown>, unknown[], string[]?]>([
    [
      "a failed download",
      { path: MEDIA, modelId: "parakeet-tdt-v3" },
      {
        "plugin:fs|exists": false,
        is_asr_archive_model: true,
        download_asr_model: fails("HTTP status client error (404 Not Found)"),
        download_model: fails("Unknown model"),
      },
      ["transcribe:error", { message: "Could not download Parakeet TDT v3: HTTP status client error (404 Not Found)" }],
    ],
    [
      "a failed model load",
      { path: MEDIA, modelId: "whisper-base" },
      { load_model: fails("nolt binary not found") },
      ["transcribe:error", { message: "nolt binary not found" }],
    ],
    [
      "a transcription refused with a command error",
      { path: MEDIA, modelId: "whisper-base" },
      { transcribe: fails({ code: "invalid_request", message: `Audio file not found: ${MEDIA}` }) },
      ["transcribe:error", { message: `Audio file not found: ${MEDIA}` }],
    ],
    [
      "a failed in-process engine",
      { path: MEDIA, modelId: "dolphin-base-int8" },
      { transcribe_with_dolphin: fails("Dolphin task failed") },
      ["transcribe:error", { message: "Dolphin task failed" }],
    ],
    [
      "an engine that heard only blanks",
      { path: MEDIA, modelId: "canary-180m-flash", diarize: true },
      { transcribe_with_canary: "   " },
      ["transcribe:done", { durationSecs: 0, transcriptId: `job-${NOW}` }],
    ],
    [
      "a job that saves nothing",
      { path: MEDIA, modelId: "qwen3-asr-0.6b-int8", skipSave: true },
      {},
      ["transcribe:done", { durationSecs: 0 }],
    ],
    [
      "a failed speaker step",
      { path: MEDIA, modelId: "whisper-base", diarize: true },
      {
        transcribe: () => (core().emit("new_segment", { start: 0, stop: 100, text: "x" }), { segments: [] }),
        diarize_audio: fails("Diarization task failed"),
      },
      ["transcribe:done", { durationSecs: 1, transcriptId: `job-${NOW}` }],
      ["warn diarization failed: Diarization task failed"],
    ],
  ])("%s", async (_name, options, commands, expected, logs = []) => {
    const c = installedCore(commands);
    current = c;
    const jobId = await run(c, options);
    expect(terminal(c, jobId)).toEqual([expected]);
    expect(runtime.logs).toEqual(logs);
    if (logs.length) {
      expect(c.emittedOf("system:warning")).toEqual([
        { message: "Speaker detection didn't run: Diarization task failed" },
      ]);
    }
  });

  const NOT_SAVED = "The transcript could not be saved to History: storage is full.";
  it.each<[string, Partial<FileJobOptions>, Record<string, unknown>, Record<string, string>, string, string[]]>([
    [
      "keeps its text beside the file",
      { title: "  Notes " },
      {},
      { "/media/Team talk.final_en.txt": "recognised text\n" },
      `${NOT_SAVED} Its text is kept in /media/Team talk.final_en.txt`,
      [],
    ],
    [
      "keeps a link's text in the recording folder, not beside its download in the temporary folder",
      { path: "/tmp/orlavinth_temp_2026-01-02/orlavinth_x.m4a", source: "link", title: "A talk: part 1" },
      {},
      { "/docs/Orlavinth/A talk_ part 1_2026-01-02T03-04-05_en.txt": "recognised text\n" },
      `${NOT_SAVED} Its text is kept in /docs/Orlavinth/A talk_ part 1_2026-01-02T03-04-05_en.txt`,
      [],
    ],
    [
      "says so when its text cannot be written either",
      {},
      { "plugin:fs|write_text_file": fail("Read-only file system") },
      {},
      `${NOT_SAVED} Its text could not be written to a file either: Read-only file system`,
      ["warn could not keep the transcript's text: Read-only file system"],
    ],
  ])(
    "ends with done and no transcript id when the record cannot be saved, %s",
    async (_name, options, commands, files, told, logs) => {
      const c = installedCore({ get_default_recording_path: "/docs/Orlavinth", ...commands });
      breakHistory("storage is full.");
      const jobId = await run(c, { path: MEDIA, modelId: "moonshine-tiny-en-q2026", ...options });
      expect(jobEvents(c, jobId)).toEqual([
        ["transcript:final", { segment: { id: `seg-${NOW}`, start: 0, end: 0, text: "recognised text" } }],
        ["system:warning", { message: told }],
        ["transcribe:done", { durationSecs: 0 }],
      ]);
      expect(Object.fromEntries(c.files)).toEqual(files);
      expect(runtime.logs).toEqual(["warn could not save file transcript: storage is full.", ...logs]);
    },
  );
});

describe("the saved length", () => {
  it.each<[string, string, number | null, number]>([
    ["a Whisper job whose last line ends before the media does", "whisper-base", 10.4, 10.4],
    ["an in-process engine, whose one line starts and ends at 0", "parakeet-tdt-v3", 96.2, 96.2],
    ["a file the player cannot read: the last line's end", "whisper-base", null, 6.12],
  ])("%s", async (_name, modelId, length, saved) => {
    mediaLength = length;
    const c = installedCore({
      transcribe: () => (c.emit("new_segment", { start: 100, stop: 612, text: "Hello" }), { segments: [] }),
    });
    const jobId = await run(c, { path: MEDIA, modelId });
    expect(terminal(c, jobId)).toEqual([["transcribe:done", { durationSecs: saved, transcriptId: jobId }]]);
    expect((await getTranscript(jobId)).durationSecs).toBe(saved);
  });
});

let current: FakeCore | undefined;
const core = () => current!;

describe("Whisper jobs", () => {
  it("run one at a time, so each job relays only its own segments", async () => {
    const firstReply = deferred<unknown>();
    let calls = 0;
    const c = installedCore({
      transcribe: () => {
        calls += 1;
        c.emit("new_segment", { start: 0, stop: 100, text: `from job ${calls}` });
        return calls === 1 ? firstReply.promise : { segments: [] };
      },
    });
    const one = await transcribeFile({ path: "/a.wav", modelId: "whisper-base", jobId: "job-a", skipSave: true });
    const two = await transcribeFile({ path: "/b.wav", modelId: "whisper-tiny", jobId: "job-b", skipSave: true });
    await vi.waitFor(() => expect(calls).toBe(1), PATIENCE);
    // The second job has listed the models too (the first asked for the folder to list them and to load).
    await vi.waitFor(() => expect(c.callsOf("get_models_folder").length).toBeGreaterThanOrEqual(3), PATIENCE);
    expect(c.callsOf("load_model").length).toBe(1);
    firstReply.resolve({ segments: [] });
    await vi.waitFor(() => expect(terminal(c, two).length).toBe(1), PATIENCE);
    const texts = (jobId: string) =>
      jobEvents(c, jobId)
        .filter(([e]) => e === "transcript:final")
        .map(([, p]) => (p as { segment: { text: string } }).segment.text);
    expect(texts(one)).toEqual(["from job 1"]);
    expect(texts(two)).toEqual(["from job 2"]);
    expect(c.callsOf("load_model").map((a) => a.modelPath)).toEqual([
      "/models/whisper/ggml-base.bin",
      "/models/whisper/ggml-tiny.bin",
    ]);
  });
});

describe("in-process jobs", () => {
  it("relay the progress the core reports for their own id, short of the end", async () => {
    const c = installedCore({
      transcribe_with_parakeet: (a: { jobId: string }) => {
        c.emit("engine:progress", { jobId: "job-other", progress: 0.9 });
        c.emit("engine:progress", { jobId: a.jobId, progress: 0.5 });
        c.emit("engine:progress", { jobId: a.jobId, progress: 1 });
        return "text";
      },
    });
    const jobId = await run(c, { path: MEDIA, modelId: "parakeet-tdt-v3", skipSave: true });
    expect(jobEvents(c, jobId).filter(([event]) => event === "transcribe:progress")).toEqual([
      ["transcribe:progress", { stage: "transcribing", progress: 0.5 }],
      ["transcribe:progress", { stage: "transcribing", progress: 0.96 }],
    ]);
  });
});

describe("a cancelled job", () => {
  // Each holds its job at one step until the test has cancelled it, then lets that step answer.
  it.each<[string, string, string, (reply: ReturnType<typeof deferred<unknown>>) => void]>([
    [
      "whose in-process engine still answers its text",
      "parakeet-tdt-v3",
      "transcribe_with_parakeet",
      (r) => r.resolve("all of it"),
    ],
    [
      "whose in-process engine answers as cancelled",
      "canary-180m-flash",
      "transcribe_with_canary",
      (r) => r.resolve(fail("Transcription cancelled")),
    ],
    [
      "whose Whisper transcription answers what it had before the abort",
      "whisper-base",
      "transcribe",
      (r) => r.resolve({ segments: [], processing_time_sec: 1 }),
    ],
    ["cancelled while its model downloads", "whisper-base", "download_model", (r) => r.resolve(null)],
  ])("%s ends as cancelled and saves nothing", async (_name, modelId, held, answer) => {
    const reply = deferred<unknown>();
    const c = installedCore({
      "plugin:fs|exists": (a: { path: string }) => held !== "download_model" || !a.path.includes("/whisper/"),
      is_asr_archive_model: false,
      cancel_transcription: null,
      [held]: () => {
        if (held === "transcribe") c.emit("new_segment", { start: 0, stop: 100, text: "heard" });
        return reply.promise;
      },
    });
    const jobId = await transcribeFile({ path: MEDIA, modelId });
    await vi.waitFor(() => expect(c.callsOf(held)).toHaveLength(1), PATIENCE);
    await cancelFileJob(jobId);
    answer(reply);
    await vi.waitFor(() => expect(terminal(c, jobId)).toHaveLength(1), PATIENCE);
    expect(terminal(c, jobId)).toEqual([["transcribe:error", { message: "Transcription cancelled" }]]);
    expect(c.callsOf("cancel_transcription")).toEqual([{ jobId }]);
    expect(await listHistory()).toEqual([]);
    if (held === "download_model") expect(c.callsOf("transcribe")).toEqual([]);
  });
});
